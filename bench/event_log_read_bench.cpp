// Reading a whole event log back, as resume, backup and comparison do: events per second and
// bytes per second for a log of finished games with their moves and standings snapshots.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "events/events.hpp"
#include "log/event_log_reader.hpp"

namespace vantorelle {
namespace {

constexpr uint64_t kMovesPerGame = 80;

StandingsSnapshot sample_snapshot() {
  StandingsSnapshot snapshot;
  for (const char* name : {"alpha", "beta", "gamma", "delta"}) {
    StandingRow row;
    row.name = name;
    row.points = 4.5;
    row.games = 9;
    row.tie_breaks = {{TieBreakCriterion::SonnebornBerger, 19.25}};
    snapshot.rows.push_back(row);
  }
  return snapshot;
}

// Appends the lines of one game: its start, its moves, its end and a snapshot.
void append_game(std::string& log, uint64_t game, uint64_t& seq) {
  auto add = [&](Event e) {
    log += *serialize_logged_event({seq, seq * 7, 1765540992123 + static_cast<int64_t>(seq), e});
    log += '\n';
    ++seq;
  };
  add(GameStarted{game, 1, game, "alpha", "beta", {}, {}, false});
  for (uint32_t ply = 1; ply <= kMovesPerGame; ++ply) {
    EvalInfo eval;
    eval.score_cp = 35;
    eval.depth = 20;
    eval.pv = "g1f3 b8c6 f1b5 a7a6";
    add(MovePlayed{game, ply, ply % 2 == 1 ? Color::White : Color::Black, "g1f3", "Nf3", 123, 45678,
                   eval, false,
                   "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 2 2"});
  }
  add(GameEnded{game, 1, game, "alpha", "beta",
                GameResult{GameOutcome::Draw, Termination::Repetition, {}, {}},
                static_cast<uint32_t>(kMovesPerGame), "8/8/4k3/8/8/4K3/8/8 w - - 12 60"});
  add(sample_snapshot());
}

void BM_ReadEventLog(benchmark::State& state) {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("event-log-read-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string log;
  uint64_t seq = 0;
  for (int64_t game = 1; game <= state.range(0); ++game) {
    append_game(log, static_cast<uint64_t>(game), seq);
  }
  std::ofstream(dir / "events.jsonl", std::ios::binary) << log;
  for (auto _ : state) {
    auto events = read_event_log(dir);
    if (!events || events->size() != seq) state.SkipWithError("log did not read back");
    benchmark::DoNotOptimize(events);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(seq));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(log.size()));
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_ReadEventLog)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantorelle
