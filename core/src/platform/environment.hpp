// The program's own environment, as it was handed over.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantorelle::platform {

// Every variable of this process's environment whose name starts with `prefix`, as (name, value)
// pairs in the environment's order.
std::vector<std::pair<std::string, std::string>> environment_with_prefix(std::string_view prefix);

}  // namespace vantorelle::platform
