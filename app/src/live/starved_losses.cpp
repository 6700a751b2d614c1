#include "live/starved_losses.hpp"

#include <algorithm>
#include <optional>

namespace vantorelle {
namespace {

// Under this share a search had the CPU a quarter of the time at most: far from what an engine
// that thinks gets on a machine shared with a few others, and next to the 0.01 a nice value of 19
// leaves it beside busy programs.
constexpr double kStarvedShare = 0.25;

std::size_t side_index(Color side) {
  return side == Color::White ? 0 : 1;
}

std::optional<double> share_of(uint64_t cpu_us, uint64_t wall_ms) {
  if (wall_ms == 0) return std::nullopt;
  return static_cast<double>(cpu_us) / (1000.0 * static_cast<double>(wall_ms));
}

}  // namespace

void StarvedLossCounter::count(const Event& event) {
  if (below_normal_.empty()) return;
  if (const auto* started = std::get_if<GameStarted>(&event)) {
    games_[started->game] = Game{{started->white, started->black}, {}};
  } else if (const auto* move = std::get_if<MovePlayed>(&event)) {
    auto game = games_.find(move->game);
    if (game == games_.end() || !move->eval || !move->eval->cpu_us || move->ms_used == 0) return;
    const std::size_t side = side_index(move->side);
    for (Thinking* thinking : {&game->second.thinking[side], &engines_[game->second.names[side]]}) {
      thinking->cpu_us += *move->eval->cpu_us;
      thinking->wall_ms += move->ms_used;
    }
  } else if (const auto* ended = std::get_if<GameEnded>(&event)) {
    judge(*ended);
    games_.erase(ended->game);
  }
}

void StarvedLossCounter::judge(const GameEnded& ended) {
  const GameResult& result = ended.result;
  const bool on_time =
      result.reason == Termination::TimeForfeit || result.reason == Termination::TimeForfeitDraw;
  auto game = games_.find(ended.game);
  if (!on_time || !result.loser_at_fault || game == games_.end()) return;
  const std::size_t side = side_index(*result.loser_at_fault);
  const std::string& loser = game->second.names[side];
  if (std::ranges::find(below_normal_, loser) == below_normal_.end()) return;
  const Thinking& in_game = game->second.thinking[side];
  const Thinking& in_run = engines_[loser];
  auto share = share_of(in_game.cpu_us, in_game.wall_ms);
  if (!share) share = share_of(in_run.cpu_us, in_run.wall_ms);
  if (share && *share < kStarvedShare) starved_shares_.push_back(*share);
}

StarvedTimeLosses StarvedLossCounter::losses() const {
  if (starved_shares_.empty()) return {};
  std::vector<double> shares = starved_shares_;
  const auto middle = shares.begin() + static_cast<std::ptrdiff_t>(shares.size() / 2);
  std::ranges::nth_element(shares, middle);
  return {shares.size(), *middle};
}

}  // namespace vantorelle
