// Reading a large tournament specification: many engine entries with their options, arguments,
// environment and init lines, in every form a specification uses.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>

#include "util/toml.hpp"

namespace {

constexpr const char* kSpecificationHead = R"(schema-version = 1
format = "round-robin"
rounds = 2
games = 2
concurrency = 8
seed = 18446744073709551615
time-control = "10+0.1"

[openings]
file = "books/UHO_2022_8mvs_+110_+119.epd"
format = "epd"
order = "random"

[sprt]
elo0 = 0.0
elo1 = 5.0
alpha = 0.05
beta = 0.05

[output]
dir = 'runs/nightly'
pgn = "games.pgn"
)";

constexpr const char* kEngineEntry = R"(
# engine {0}
[[engine]]
name = "engine-{0}"
cmd = "/opt/engines/engine-{0}/bin/engine"
dir = '/opt/engines/engine-{0}'
args = ["--threads", "1", "--uci"]
env = {{ LD_LIBRARY_PATH = "/opt/lib", ENGINE_ID = "{0}" }}
protocol = "uci"
time-control = "40/60+0.6"
restart = false
margin-ms = 100
init = [
  "setoption name Ponder value false",
  "isready",
]

[engine.option]
Hash = {1}
Threads = 1
"Skill Level" = 20
Contempt = -0.5
SyzygyPath = """
/tb/3-4-5:\
/tb/6"""
)";

std::string make_specification(int engines) {
  std::string doc = kSpecificationHead;
  for (int i = 0; i < engines; ++i) doc += fmt::format(kEngineEntry, i, 16 << (i % 6));
  return doc;
}

void BM_TomlParseSpecification(benchmark::State& state) {
  const std::string doc = make_specification(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto root = vantorelle::toml::parse(doc);
    if (!root) {
      state.SkipWithError(root.error().message.c_str());
      break;
    }
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_TomlParseSpecification)->Arg(16)->Arg(400)->Arg(4000)->Arg(40000);

}  // namespace
