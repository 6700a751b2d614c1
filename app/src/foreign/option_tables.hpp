// The options each foreign program has, and those of them refused here with their reasons.
#pragma once

#include <optional>
#include <string_view>

#include "foreign/dialect.hpp"

namespace vantorelle {

bool is_compat_option(CompatDialect dialect, std::string_view name);

// Why `name` is refused in `dialect`, or nothing when it is translated.
std::optional<std::string_view> refusal_reason(CompatDialect dialect, std::string_view name);

}  // namespace vantorelle
