/*
 * Sorts the given VANTORELLE_ variables by name and turns each name the program does not know, and
 * the engine-sessions variable set to anything but the shared value, into a warning line;
 * warn_of_environment feeds it the process's own prefixed variables and prints each line on
 * standard error.
 */
#include "program/environment_warnings.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "console.hpp"
#include "engine/engine_command.hpp"
#include "platform/child_guard.hpp"
#include "platform/environment.hpp"
#include "util/text.hpp"

namespace vantorelle {
namespace {

// Only variables with this prefix are read from the environment, so no other variable is ever
// warned of.
constexpr std::string_view kPrefix = "VANTORELLE_";

// Read by the project's scripts and test programs, and set in the environment the program runs
// in under them (CI, a developer's shell): the program reads none of them, but they are no
// mistake of its user.
constexpr std::array<std::string_view, 11> kProjectVariables = {
    "VANTORELLE_BUILD_DIR",       "VANTORELLE_CLANG_BUILD_DIR",     "VANTORELLE_FAKE_BBP_SCRIPT",
    "VANTORELLE_FUZZ_BASE",       "VANTORELLE_FUZZ_BRIEF_SECONDS",  "VANTORELLE_FUZZ_BUILD_DIR",
    "VANTORELLE_FUZZ_BUILD_ONLY", "VANTORELLE_FUZZ_CONFIGURED",     "VANTORELLE_FUZZ_JOBS",
    "VANTORELLE_FUZZ_SECONDS",    "VANTORELLE_WRITE_KEY_REFERENCE",
};

bool known(std::string_view name) {
  // The child guard's variable counts as known, and its value is never checked here.
  return name == kEngineSessionsVariable || name == platform::kGuardVariable ||
         std::ranges::find(kProjectVariables, name) != kProjectVariables.end();
}

}  // namespace

std::vector<std::string> environment_warnings(
    const std::vector<std::pair<std::string, std::string>>& variables) {
  auto sorted = variables;
  // Sorting a copy of the pairs puts the warnings in name order whatever order the environment
  // lists them in.
  std::ranges::sort(sorted);
  std::vector<std::string> warnings;
  for (const auto& [name, value] : sorted) {
    if (!known(name)) {
      // The name goes through escape_control_characters, so a control character in it is printed
      // escaped.
      warnings.push_back(fmt::format(
          "warning: the environment variable {} means nothing to this program and is ignored; "
          "the one it reads is {}\n",
          escape_control_characters(name), kEngineSessionsVariable));
    } else if (name == kEngineSessionsVariable && value != kSharedEngineSessions) {
      warnings.push_back(fmt::format(
          "warning: {}={} is ignored: only {}={} keeps the engines in this program's session; "
          "each engine runs in a session of its own\n",
          name, debug_quote(value), name, kSharedEngineSessions));
    }
  }
  return warnings;
}

void warn_of_environment() {
  for (const std::string& warning :
       environment_warnings(platform::environment_with_prefix(kPrefix))) {
    print_err(warning);
  }
}

}  // namespace vantorelle
