// The game loop's own cost per move: from an engine's reply to the next search request.
//
// BM_GameLoopOverhead plays whole games between two in-process engines that answer at once, and
// reports in "overhead_ns" the mean time from one search's return to the next search's call:
// charging the clock, playing and recording the move, publishing move_played, the adjudication
// rules, the game status and the next search's limits. BM_GameLoopFakeEngines plays the same
// games against two fake engine processes answering at once; its time per move adds the pipe
// round trip of BM_UciSearchRoundTrip/info_lines:2 (uci_bench.cpp) to the overhead.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/uci.hpp"
#include "events/event_bus.hpp"
#include "game_loop/game_loop.hpp"

namespace {

using namespace vantorelle;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kMaxMoves = 60;

// Gap between one engine's reply and the next search of either engine.
struct GapMeter {
  std::optional<Clock::time_point> replied;
  std::uint64_t total_ns = 0;
  std::uint64_t gaps = 0;

  void search_called() {
    if (replied) {
      total_ns += static_cast<std::uint64_t>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - *replied).count());
      ++gaps;
    }
  }
};

// Answers at once with the last legal move of the position, with a score, like a real reply.
class InstantEngine final : public Engine {
 public:
  explicit InstantEngine(GapMeter& meter) : meter_(meter) {}
  std::string_view name() const override { return "instant"; }
  Result<void> start() override { return {}; }
  Result<void> new_game(const SearchPosition&) override {
    game_ = game_from_startpos();
    meter_.replied.reset();
    return {};
  }
  SearchOutcome search(const SearchPosition& position, const SearchLimits&,
                       const SearchBudget&) override {
    meter_.search_called();
    for (std::size_t i = game_.moves().size(); i < position.moves.size(); ++i) {
      (void)apply_move_text(game_, position.moves[i]);
    }
    const MoveList legal = legal_moves(game_);
    SearchReply reply;
    reply.best_move = move_to_uci(game_, legal[legal.size() - 1]);
    reply.eval = EvalInfo{};
    reply.eval->score_cp = 12;
    reply.eval->depth = 10;
    reply.eval->nodes = 12345;
    reply.elapsed_ms = 1;
    meter_.replied = Clock::now();
    return reply;
  }
  void stop() override {}
  void quit() override {}
  bool is_alive() override { return true; }
  Result<void> set_affinity(std::span<const std::uint32_t>) override { return {}; }

 private:
  GapMeter& meter_;
  ChessGame game_ = game_from_startpos();
};

EngineProfile bench_profile(std::string name) {
  EngineProfile profile;
  profile.name = std::move(name);
  profile.tc = TimeControl::sessions({TimeControlPeriod{std::nullopt, 600000, 1000}});
  return profile;
}

// Plays one game per iteration and reports the moves played.
void play_games(benchmark::State& state, const EngineProfile& white_profile, Engine& white,
                const EngineProfile& black_profile, Engine& black) {
  GameSetup setup;
  setup.maxmoves = kMaxMoves;
  setup.draw = DrawAdjudication{40, 8, 10};
  setup.resign = ResignAdjudication{3, 600, false};
  EventBus bus;
  std::uint64_t moves = 0;
  for (auto _ : state) {
    Result<std::optional<GameRecord>> record =
        play_game(setup, game_from_startpos(), {white_profile, white}, {black_profile, black},
                  nullptr, nullptr, bus);
    if (!record) {
      state.SkipWithError(record.error().display().c_str());
      break;
    }
    moves += (*record)->moves.size();
  }
  state.counters["moves"] =
      benchmark::Counter(static_cast<double>(moves), benchmark::Counter::kIsRate);
  state.counters["us_per_move"] = benchmark::Counter(
      static_cast<double>(moves), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_GameLoopOverhead(benchmark::State& state) {
  const EngineProfile white_profile = bench_profile("white");
  const EngineProfile black_profile = bench_profile("black");
  GapMeter meter;
  InstantEngine white(meter);
  InstantEngine black(meter);
  play_games(state, white_profile, white, black_profile, black);
  state.counters["overhead_ns"] =
      meter.gaps ? static_cast<double>(meter.total_ns) / static_cast<double>(meter.gaps) : 0.0;
}
BENCHMARK(BM_GameLoopOverhead)->Unit(benchmark::kMicrosecond);

#ifdef VANTORELLE_TOOL_FAKE_ENGINE
void BM_GameLoopFakeEngines(benchmark::State& state) {
  EngineProfile white_profile = bench_profile("white");
  EngineProfile black_profile = bench_profile("black");
  white_profile.cmd = black_profile.cmd = VANTORELLE_TOOL_FAKE_ENGINE;
  UciEngine white(white_profile, std::nullopt);
  UciEngine black(black_profile, std::nullopt);
  if (!white.start() || !black.start()) return state.SkipWithError("fake engine did not start");
  play_games(state, white_profile, white, black_profile, black);
  white.quit();
  black.quit();
}
BENCHMARK(BM_GameLoopFakeEngines)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace
