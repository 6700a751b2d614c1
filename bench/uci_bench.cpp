// One search through UciEngine against the fake engine answering at once: "position" and "go"
// written, the reply read up to "bestmove", as the adapter sees it; the engine writes its reply
// alone or after two "info" lines. Compare it with
// BM_RawPipeRoundTrip/0 of process_bench.cpp (a bare pipe ping-pong between two processes):
// run both in one go with --benchmark_filter='RawPipeRoundTrip/0|UciSearchRoundTrip'.
#include <benchmark/benchmark.h>

#include "engine/uci.hpp"

namespace {

using namespace vantorelle;

// The fake engine is built with the tests.
#ifdef VANTORELLE_TOOL_FAKE_ENGINE
void BM_UciSearchRoundTrip(benchmark::State& state) {
  EngineProfile profile;
  profile.name = "bench";
  profile.cmd = VANTORELLE_TOOL_FAKE_ENGINE;
  if (state.range(0) == 0) profile.args = {"--no-info"};
  UciEngine engine(profile, std::nullopt);
  if (auto started = engine.start(); !started) {
    return state.SkipWithError(started.error().display().c_str());
  }
  SearchPosition position;
  SearchLimits limits;
  limits.movetime = 1000;
  SearchBudget budget{1000, 10000};
  for (auto _ : state) {
    auto outcome = engine.search(position, limits, budget);
    if (!outcome) return state.SkipWithError(failure_debug_form(outcome.error()).c_str());
    benchmark::DoNotOptimize(outcome->elapsed_ms);
  }
  engine.quit();
}
BENCHMARK(BM_UciSearchRoundTrip)->ArgName("info_lines")->Arg(0)->Arg(2)->UseRealTime();
#endif

}  // namespace
