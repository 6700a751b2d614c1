#include "host/resident_engines.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace vantorelle {
namespace {

std::vector<std::uint64_t> times(std::size_t count, std::uint64_t mb) {
  return std::vector<std::uint64_t>(count, mb);
}

// What a run may hold at once: every engine in every worker while they fit half the machine's
// available memory; past that, what each worker's share holds, and never fewer than the two
// engines of each worker's game; with `max-memory-mb`, the two of each game within the limit.
TEST(ResidentEngines, PlanFromEstimatesConcurrencyAndMachineMemory) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    const char* name;
    std::vector<std::uint64_t> estimates;
    std::uint64_t concurrency;
    std::optional<std::uint64_t> max_memory_mb;
    std::optional<std::uint64_t> available_mb;
    ResidentEngines expected;
  };
  const Case cases[] = {
      {"twelve engines with Hash 64 fit: all kept",
       times(12, 128),
       4,
       {},
       20000,
       {20000, 2500, 48, 6144, false, false}},
      {"forty engines with Hash 256 do not: three per worker",
       times(40, 320),
       8,
       {},
       16000,
       {16000, 1000, 24, 8000, true, false}},
      {"the smallest engines fill the share first",
       {100, 900, 200, 300},
       1,
       {},
       1000,
       {1000, 500, 2, 1200, true, false}},
      {"a machine too small still plays two engines per game",
       times(3, 1000),
       2,
       {},
       1000,
       {1000, 250, 4, 4000, true, false}},
      {"a lone engine is one per worker", {500}, 1, {}, 100, {100, 50, 1, 500, true, false}},
      {"machine memory unknown: all kept",
       times(3, 128),
       2,
       {},
       {},
       {{}, {}, 6, 768, false, false}},
      {"max-memory-mb: two per worker within the limit",
       times(12, 128),
       4,
       1100,
       20000,
       {20000, {}, 8, 1024, false, true}},
      {"max-memory-mb that admits one game of the largest engines: what they reach, not it",
       times(4, 12064),
       4,
       32000,
       20000,
       {20000, {}, 2, 24128, false, true}},
      {"max-memory-mb above what the games take",
       times(3, 128),
       2,
       100000,
       {},
       {{}, {}, 4, 512, false, true}},
      {"concurrency 0 counts as one worker",
       times(2, 64),
       0,
       {},
       1000,
       {1000, 500, 2, 128, false, false}},
      {"sums saturate", {kMax, kMax}, 3, {}, {}, {{}, {}, 6, kMax, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ResidentEngines plan =
        plan_resident_engines(c.estimates, {}, c.concurrency, c.max_memory_mb, c.available_mb);
    EXPECT_EQ(plan.available_mb, c.expected.available_mb);
    EXPECT_EQ(plan.worker_budget_mb, c.expected.worker_budget_mb);
    EXPECT_EQ(plan.engines, c.expected.engines);
    EXPECT_EQ(plan.memory_mb, c.expected.memory_mb);
    EXPECT_EQ(plan.quits_idle, c.expected.quits_idle);
    EXPECT_EQ(plan.quits_after_game, c.expected.quits_after_game);
  }
}

// In a gauntlet only a seed and a pool engine play each other, so a worker keeps at least one of
// each; pool engines beside each other are never in one game.
TEST(ResidentEngines, AGauntletsWorkersKeepWhatItsGamesHold) {
  struct Case {
    const char* name;
    Meetings meetings;
    std::vector<std::uint64_t> estimates;
    std::uint64_t engines;
    std::uint64_t memory_mb;
  };
  // Shares of 1000 MiB: four workers, 8000 MiB available.
  const Case cases[] = {
      {"an anchor larger than a share: only the two of each game",
       {.seeds = 1},
       {2000, 100, 100, 100, 100, 100, 100, 100},
       8,
       8400},
      {"the same engines in a round robin keep the seven small ones",
       {},
       {2000, 100, 100, 100, 100, 100, 100, 100},
       28,
       8400},
      {"a small anchor is kept with the smallest pool engines",
       {.seeds = 1},
       {400, 100, 100, 100, 100, 100, 100, 100},
       28,
       4000},
      {"two large pool engines never play each other", {.seeds = 1}, {100, 900, 900, 50}, 8, 4000},
      {"two large seeds that meet",
       {.seeds = 2, .seeds_meet = true},
       {1500, 1500, 100, 100},
       8,
       12000},
      {"two large seeds that do not", {.seeds = 2}, {1500, 1500, 100, 100}, 8, 6400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ResidentEngines plan = plan_resident_engines(c.estimates, c.meetings, 4, {}, 8000);
    EXPECT_TRUE(plan.quits_idle);
    EXPECT_EQ(plan.engines, c.engines);
    EXPECT_EQ(plan.memory_mb, c.memory_mb);
  }
}

// An engine that declares nothing is reckoned at what an engine of its threads takes beyond its
// hash table.
TEST(ResidentEngines, EstimatesTakeTheDeclaredMemoryElseWhatAnEngineTakesBesideIt) {
  std::vector<EngineProfile> engines(4);
  engines[0].memory_mb = 320;
  engines[2].memory_mb = 1;
  engines[3].threads = 8;
  EXPECT_EQ(resident_estimates_mb(engines), (std::vector<std::uint64_t>{320, 116, 1, 263}));
}

TEST(ResidentEngines, TheNoteNamesTheMachineMemoryAndTheShare) {
  const ResidentEngines plan = plan_resident_engines(times(40, 320), {}, 8, {}, 16000);
  EXPECT_EQ(idle_quit_note(plan),
            "note: the engines kept running between games would take more than half of the 16000 "
            "MiB of memory this machine had available; idle engines are quit to stay within 1000 "
            "MiB per game slot, and started again when they play\n");
}

}  // namespace
}  // namespace vantorelle
