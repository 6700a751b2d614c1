/*
 * Checks that `environment_warnings` turns name–value pairs into warning lines. A near name gets a
 * line naming the variable it reads. The sessions variable gets a line unless its value is exactly
 * lowercase "shared". Names the project's scripts read pass silently.
 */
#include "program/environment_warnings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vantorelle {
namespace {

using Variables = std::vector<std::pair<std::string, std::string>>;

TEST(EnvironmentWarnings, OnlyTheOneValueAndTheKnownNamesPassWithoutAWord) {
  struct Case {
    Variables variables;
    std::vector<std::string> warnings;
  };
  const std::string misspelt =
      "warning: the environment variable VANTORELLE_ENGINE_SESSION means nothing to this program "
      "and is ignored; the one it reads is VANTORELLE_ENGINE_SESSIONS\n";
  // The value is printed quoted and escaped, so an empty value or a trailing newline stays
  // visible.
  auto ignored_value = [](std::string_view quoted) {
    return "warning: VANTORELLE_ENGINE_SESSIONS=" + std::string(quoted) +
           " is ignored: only VANTORELLE_ENGINE_SESSIONS=shared keeps the engines in this "
           "program's session; each engine runs in a session of its own\n";
  };
  const Case cases[] = {
      {{{"VANTORELLE_ENGINE_SESSIONS", "shared"}, {"VANTORELLE_GUARD", "12:34"}}, {}},
      {{{"VANTORELLE_ENGINE_SESSIONS", "Shared"}}, {ignored_value("\"Shared\"")}},
      {{{"VANTORELLE_ENGINE_SESSIONS", "SHARED"}}, {ignored_value("\"SHARED\"")}},
      {{{"VANTORELLE_ENGINE_SESSIONS", "shraed"}}, {ignored_value("\"shraed\"")}},
      {{{"VANTORELLE_ENGINE_SESSIONS", ""}}, {ignored_value("\"\"")}},
      {{{"VANTORELLE_ENGINE_SESSIONS", "shared\n"}}, {ignored_value("\"shared\\n\"")}},
      {{{"VANTORELLE_ENGINE_SESSION", "shared"}}, {misspelt}},
      // Said in the order of the names, whatever the environment's order.
      {{{"VANTORELLE_ENGINE_SESSIONS", "own"}, {"VANTORELLE_ENGINE_SESSION", "shared"}},
       {misspelt, ignored_value("\"own\"")}},
      // What the project's scripts and tests read where the program runs.
      {{{"VANTORELLE_BUILD_DIR", "/b"},
        {"VANTORELLE_FAKE_BBP_SCRIPT", "/s"},
        {"VANTORELLE_WRITE_KEY_REFERENCE", "1"},
        {"VANTORELLE_FUZZ_JOBS", "2"}},
       {}},
  };
  for (const Case& c : cases) {
    // Only the first pair labels the trace, which is enough to tell these cases apart.
    SCOPED_TRACE(c.variables.front().first + "=" + c.variables.front().second);
    EXPECT_EQ(environment_warnings(c.variables), c.warnings);
  }
}

}  // namespace
}  // namespace vantorelle
