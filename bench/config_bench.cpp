// Validating a specification whose engine entries all share one name, so that every display name
// after the first needs a numbered suffix.
#include <benchmark/benchmark.h>

#include <string>

#include "config/loader.hpp"
#include "config/validation.hpp"

namespace {

using namespace vantorelle;

void BM_ValidateRepeatedEngineNames(benchmark::State& state) {
  std::string text = "format = \"scheduled\"\npairings-file = \"p\"\n";
  for (int64_t i = 0; i < state.range(0); ++i)
    text += "[[engine]]\nname = \"E\"\ncmd = \"e\"\nst = 1\n";
  auto spec = parse_tournament_config(text);
  if (!spec) {
    state.SkipWithError(spec.error().display().c_str());
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(validate_engine_tournament(*spec));
}
BENCHMARK(BM_ValidateRepeatedEngineNames)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace
