// What the program says of its environment's VANTORELLE_ variables before a command runs: a
// variable it does not read does nothing, and neither does a value of one it reads that is not
// among its values, so a misspelt name or value would otherwise be ignored without a word.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vantorelle {

// One warning line ("warning: ...\n") for each variable of `variables` ((name, value) pairs, all
// named VANTORELLE_...) that the program does not read, and for VANTORELLE_ENGINE_SESSIONS with
// a value other than "shared"; in the order of the names. The variables the project's scripts and
// tests read from the environment the program runs in are not warned of.
std::vector<std::string> environment_warnings(
    const std::vector<std::pair<std::string, std::string>>& variables);

// Prints environment_warnings of this process's environment on standard error.
void warn_of_environment();

}  // namespace vantorelle
