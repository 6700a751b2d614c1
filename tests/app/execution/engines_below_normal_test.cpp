#include "execution/engines_below_normal.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantorelle {
namespace {

EngineProfile engine(std::string name, ProcessPriority priority, bool clocked = true) {
  EngineProfile profile;
  profile.name = std::move(name);
  profile.priority = priority;
  if (clocked) profile.tc = TimeControl::sessions({TimeControlPeriod{std::nullopt, 10'000, 100}});
  return profile;
}

constexpr std::string_view kShared =
    ", or, as a user who cannot lower a nice value, set VANTORELLE_ENGINE_SESSIONS=shared in the "
    "environment: the engines then stay in this program's session, where a nice value ranks them "
    "against the run alone\n";

std::string warning(std::string_view who, std::string_view nice, std::string_view cause,
                    std::string_view fix, std::string_view shared = kShared) {
  return fmt::format(
      "warning: {} play clocked games below normal priority, at nice {} ({}): on a busy machine "
      "they get little of the CPU and lose games on time; for full speed, {}{}",
      who, nice, cause, fix, shared.empty() ? "\n" : shared);
}

// Which engines a run places below normal, and what it says of them: a niced run, a priority
// below normal, both, engines kept in the program's session, and a scheduler that does not share
// by session.
TEST(EnginesBelowNormal, TheWarningNamesThemTheirNiceItsCauseAndTheWaysToFullSpeed) {
  using enum ProcessPriority;
  const RunPlacement niced{19, true, true};
  const RunPlacement plain{0, true, true};
  const RunPlacement shared{19, false, true};
  const RunPlacement no_autogroup_shared{0, false, false};
  struct Case {
    std::vector<EngineProfile> participants;
    RunPlacement placement;
    std::vector<std::string> below;
    std::string warning;
  };
  const Case cases[] = {
      {{engine("a", Normal), engine("b", Normal)},
       niced,
       {"a", "b"},
       warning("the engines", "19", "this program runs at nice 19, and its engines with it",
               "start the run without `nice`")},
      {{engine("a", Normal), engine("b", Normal)}, plain, {}, ""},
      {{engine("a", Idle), engine("b", Normal), engine("c", BelowNormal)},
       plain,
       {"a", "c"},
       warning("engines a, c", "10 to 19", "`priority` idle and below-normal",
               "set `priority = \"normal\"`")},
      {{engine("a", BelowNormal), engine("b", Normal)},
       RunPlacement{5, true, true},
       {"a", "b"},
       warning("the engines", "5 to 10",
               "this program runs at nice 5, and its engines with it; `priority` below-normal",
               "start the run without `nice` and set `priority = \"normal\"`")},
      // Without a clock nothing is lost on time.
      {{engine("a", Idle, false), engine("b", Normal)}, plain, {}, ""},
      {{engine("a", Idle, false), engine("b", Idle)},
       plain,
       {"b"},
       warning("the engines", "19", "`priority` idle", "set `priority = \"normal\"`")},
      // In the program's session a nice value ranks an engine against the run alone.
      {{engine("a", Idle), engine("b", Normal)}, shared, {}, ""},
      // Where the scheduler does not share by session, it ranks it against the machine, and
      // sharing a session changes nothing.
      {{engine("a", Idle), engine("b", Normal)},
       no_autogroup_shared,
       {"a"},
       warning("engines a", "19", "`priority` idle", "set `priority = \"normal\"`", "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    EXPECT_EQ(engines_below_normal(c.participants, c.placement), c.below);
    EXPECT_EQ(engines_below_normal_warning(c.participants, c.placement), c.warning);
  }
}

}  // namespace
}  // namespace vantorelle
