// The event log under load: the text of a move's line alone, events per second through the bus and
// the store for kinds that are only flushed, and the latency of a durable publication (written,
// flushed, synced and acknowledged) with the syncs per second that gives on the disk of the working
// directory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "events/event_bus.hpp"
#include "events/events.hpp"
#include "log/event_store.hpp"

namespace vantorelle {
namespace {

// A run directory in the working directory (not /tmp, which may live in memory), removed after.
class RunDir {
 public:
  RunDir()
      : path_(std::filesystem::current_path() / ("events-bench-" + std::to_string(getpid()))) {}
  ~RunDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

Event sample_move(uint32_t ply) {
  EvalInfo eval;
  eval.score_cp = 35;
  eval.depth = 20;
  eval.pv = "g1f3 b8c6 f1b5 a7a6";
  return MovePlayed{
      12,           ply,
      Color::White, "g1f3",
      "Nf3",        123,
      45678,        eval,
      false,        "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 2 2"};
}

Event sample_end(uint64_t game) {
  return GameEnded{game,   1,
                   game,   "alpha",
                   "beta", GameResult{GameOutcome::Draw, Termination::Repetition, {}, {}},
                   84,     "8/8/4k3/8/8/4K3/8/8 w - - 12 60"};
}

// The text of one move's log line, appended to a buffer that is reused as the store reuses its
// own: the writer's share of the per-move cost, without the bus and the disk.
void BM_AppendMoveLine(benchmark::State& state) {
  LoggedEvent logged{0, 0, 1765540992000, sample_move(34)};
  std::string line;
  for (auto _ : state) {
    line.clear();
    ++logged.seq;
    benchmark::DoNotOptimize(append_logged_event(line, logged));
    benchmark::DoNotOptimize(line.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(line.size()));
}
BENCHMARK(BM_AppendMoveLine);

// Publishes one event per iteration with `subscribers` consumers draining their channels.
template <typename MakeEvent>
void publish_through_store(benchmark::State& state, MakeEvent make_event) {
  RunDir dir;
  auto bus = std::make_shared<EventBus>(0);
  std::vector<std::jthread> consumers;
  for (int64_t i = 0; i < state.range(0); ++i) {
    consumers.emplace_back([events = bus->subscribe_unbounded_events()]() mutable {
      while (events.recv()) {
      }
    });
  }
  auto store = attach_event_store(bus, dir.path(), std::make_shared<RunControl>());
  if (!store) {
    state.SkipWithError(store.error().display().c_str());
    return;
  }
  uint64_t n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(bus->emit_event(make_event(n++)));
  bus.reset();
  store->join_event_log_writer();
  state.SetItemsProcessed(state.iterations());
}

void BM_PublishMoves(benchmark::State& state) {
  publish_through_store(state, [](uint64_t n) { return sample_move(static_cast<uint32_t>(n)); });
}
BENCHMARK(BM_PublishMoves)->ArgName("subscribers")->Arg(0)->Arg(2)->UseRealTime();

void BM_PublishDurable(benchmark::State& state) {
  publish_through_store(state, sample_end);
  state.counters["syncs_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PublishDurable)
    ->ArgName("subscribers")
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vantorelle
