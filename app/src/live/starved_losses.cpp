#include "live/starved_losses.hpp"

#include <algorithm>
#include <optional>

namespace vantorelle {
namespace {

// Under this share a search had the CPU a quarter of the time at most: far from what an engine
// that thinks gets on a machine shared with a few others, and next to the 0.01 a nice value of 19
// leaves it beside busy programs, or the tenth of a core an engine's own session gets beside
// nine others.
constexpr double kStarvedShare = 0.25;

// From this share of a game during which work waited for a CPU the machine was busy. An engine
// starved on one CPU waits most of the time, but the machine's figure weighs each CPU by the time
// it worked, so other CPUs busy without waiting thin it out: runs pinned to one core beside eight
// busy loops read 0.16 to 0.74 of each game while the other cores worked for other programs, and
// one CPU contended beside nineteen such reads a twentieth. A quiet machine reads next to nothing.
constexpr double kBusyWaitShare = 0.05;

std::size_t side_index(Color side) {
  return side == Color::White ? 0 : 1;
}

std::optional<double> share_of(uint64_t cpu_us, uint64_t wall_ms) {
  if (wall_ms == 0) return std::nullopt;
  return static_cast<double>(cpu_us) / (1000.0 * static_cast<double>(wall_ms));
}

double median(std::vector<double> shares) {
  const auto middle = shares.begin() + static_cast<std::ptrdiff_t>(shares.size() / 2);
  std::ranges::nth_element(shares, middle);
  return *middle;
}

}  // namespace

std::optional<TimeLoss> TimeLossFollower::follow(const Event& event) {
  if (const auto* started = std::get_if<GameStarted>(&event)) {
    games_[started->game] = Game{{started->white, started->black}, {}};
  } else if (const auto* move = std::get_if<MovePlayed>(&event)) {
    auto game = games_.find(move->game);
    if (game == games_.end() || !move->eval || !move->eval->cpu_us || move->ms_used == 0) {
      return std::nullopt;
    }
    TimeLossThinking& thinking = game->second.thinking[side_index(move->side)];
    thinking.cpu_us += *move->eval->cpu_us;
    thinking.wall_ms += move->ms_used;
  } else if (const auto* ended = std::get_if<GameEnded>(&event)) {
    auto game = games_.find(ended->game);
    if (game == games_.end()) return std::nullopt;
    std::optional<TimeLoss> loss = time_loss(*ended, game->second);
    games_.erase(game);
    return loss;
  }
  return std::nullopt;
}

std::optional<TimeLoss> TimeLossFollower::time_loss(const GameEnded& ended, const Game& game) {
  const GameResult& result = ended.result;
  const bool on_time =
      result.reason == Termination::TimeForfeit || result.reason == Termination::TimeForfeitDraw;
  if (!on_time || !result.loser_at_fault) return std::nullopt;
  const std::size_t side = side_index(*result.loser_at_fault);
  TimeLoss loss{game.names[side], game.thinking[side]};
  if (ended.lost_search_ms && ended.lost_search_cpu_us) {
    loss.thinking.cpu_us += *ended.lost_search_cpu_us;
    loss.thinking.wall_ms += *ended.lost_search_ms;
  }
  loss.thinking.game_ms = ended.lost_game_ms;
  loss.thinking.game_cpu_wait_us = ended.lost_game_cpu_wait_us;
  return loss;
}

void StarvedLossCounter::count(const Event& event) {
  if (std::optional<TimeLoss> loss = follower_.follow(event)) judge(*loss);
}

void StarvedLossCounter::judge(const TimeLoss& loss) {
  const TimeLossThinking& thinking = loss.thinking;
  const std::optional<double> share = share_of(thinking.cpu_us, thinking.wall_ms);
  if (!share || *share >= kStarvedShare) return;
  if (std::ranges::find(below_normal_, loss.loser) != below_normal_.end()) {
    below_normal_shares_.push_back(*share);
    return;
  }
  const std::optional<double> waited =
      thinking.game_ms && thinking.game_cpu_wait_us
          ? share_of(*thinking.game_cpu_wait_us, *thinking.game_ms)
          : std::nullopt;
  if (waited && *waited >= kBusyWaitShare) busy_shares_.push_back(*share);
}

StarvedTimeLosses StarvedLossCounter::losses() const {
  StarvedTimeLosses losses;
  if (!below_normal_shares_.empty()) {
    losses.below_normal = {below_normal_shares_.size(), median(below_normal_shares_)};
  }
  if (!busy_shares_.empty()) losses.busy = {busy_shares_.size(), median(busy_shares_)};
  return losses;
}

}  // namespace vantorelle
