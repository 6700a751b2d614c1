// Which idle engines one worker quits, game after game, under the bound planned from the engines'
// estimates, the concurrency and the machine's available memory.
#include "runner/idle_engines.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "host/resident_engines.hpp"

namespace vantorelle {
namespace {

using Quits = std::vector<std::uint64_t>;

TEST(IdleEngines, AWorkerQuitsItsLeastRecentlyPlayedIdleEnginesToStayWithinItsShare) {
  struct Case {
    const char* name;
    std::vector<std::uint64_t> estimates;
    std::uint64_t concurrency;
    std::optional<std::uint64_t> max_memory_mb;
    std::optional<std::uint64_t> available_mb;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> games;
    std::vector<Quits> quits;  // per game, in the order the worker quits them
  };
  // In the second case four 100 MiB engines share 200 MiB. Game 2 needs engines 2 and 3 while 0
  // and 1 sit idle, so both go. Game 3 keeps 2, which it needs, and quits 3. Game 4 quits 0 and 2.
  const Case cases[] = {
      {"all four fit the share of 400 MiB",
       {100, 100, 100, 100},
       2,
       {},
       1600,
       {{0, 1}, {2, 3}, {0, 2}, {1, 3}},
       {{}, {}, {}, {}}},
      {"a share of 200 MiB holds one game's engines",
       {100, 100, 100, 100},
       2,
       {},
       800,
       {{0, 1}, {2, 3}, {0, 2}, {1, 3}},
       {{}, {0, 1}, {3}, {0, 2}}},
      {"the engine played longest ago goes first",
       {100, 100, 100, 100},
       2,
       {},
       1200,
       {{0, 1}, {0, 2}, {0, 3}, {2, 1}},
       {{}, {}, {1}, {0}}},
      {"engines the game needs are never quit, even beyond the share",
       {1000, 1000, 100},
       1,
       {},
       400,
       {{0, 1}, {1, 2}, {0, 1}},
       {{}, {0}, {2}}},
      {"a game whose engines both run quits nothing, even beyond the share",
       {100, 100, 100},
       1,
       {},
       200,
       {{0, 1}, {1, 0}, {0, 2}},
       {{}, {}, {1}}},
      {"machine memory unknown: every engine is kept",
       {100000, 100000, 100000, 100000},
       4,
       {},
       {},
       {{0, 1}, {2, 3}, {0, 2}},
       {{}, {}, {}}},
      // With the limit a worker quits every engine after each game on its own.
      {"max-memory-mb: nothing chosen here",
       {100, 100, 100},
       1,
       300,
       150,
       {{0, 1}, {1, 2}},
       {{}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case's budget is derived from its inputs by plan_resident_engines rather than written
    // here, so the expected quits check the planning and the choice together.
    const ResidentEngines plan =
        plan_resident_engines(c.estimates, {}, c.concurrency, c.max_memory_mb, c.available_mb);
    IdleEngines idle(c.estimates, plan.worker_budget_mb);
    // The worker's engines, indexed like the estimates. None runs before the first game, so the
    // first game of every case quits nothing.
    std::vector<bool> running(c.estimates.size(), false);
    for (std::size_t g = 0; g < c.games.size(); ++g) {
      const auto [white, black] = c.games[g];
      const Quits quit = idle.to_quit(running, white, black);
      EXPECT_EQ(quit, c.quits[g]) << "game " << g + 1;
      // This mirrors what the worker does once it has decided: quit engines stop and the game's
      // two players start. The next call therefore sees which engines are idle and which were just
      // played.
      for (std::uint64_t p : quit) running[p] = false;
      running[white] = running[black] = true;
    }
  }
}

}  // namespace
}  // namespace vantorelle
