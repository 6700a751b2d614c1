// The two foreign tournament programs whose command lines are taken as they are.
#pragma once

#include <string_view>

namespace vantorelle {

enum class CompatDialect { Cutechess, Fastchess };

// The name every translation message starts with: "cutechess-cli" or "fastchess".
constexpr std::string_view tool_name(CompatDialect dialect) {
  return dialect == CompatDialect::Cutechess ? "cutechess-cli" : "fastchess";
}

}  // namespace vantorelle
