// Reading a whole event log back, as resume, backup and comparison do: events per second and
// bytes per second for a log of finished games with their moves and standings snapshots; and the
// lines of one game decoded alone, by the log reader's decoder and through the value tree.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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
  add(GameStarted{game, 1, game, "alpha", "beta", {}, {}, VariantKind::Standard});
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

// One game's lines decoded as the log reader does (0) and through the value tree alone (1).
void BM_DecodeGameLines(benchmark::State& state) {
  std::string log;
  uint64_t seq = 0;
  append_game(log, 1, seq);
  std::vector<std::string> lines;
  for (size_t at = 0, end = 0; (end = log.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(log.substr(at, end - at));
  }
  bool tree = state.range(0) == 1;
  for (auto _ : state) {
    for (const std::string& line : lines) {
      auto event = tree ? decode_logged_event_via_tree(line) : decode_logged_event(line);
      if (!event) state.SkipWithError("line did not decode");
      benchmark::DoNotOptimize(event);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lines.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(log.size()));
}
BENCHMARK(BM_DecodeGameLines)->ArgName("tree")->Arg(0)->Arg(1);

}  // namespace
}  // namespace vantorelle
