// The unsigned numbers found in the names and files of an output directory.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vantorelle {

// The whole text as a u32 in decimal, an optional "+" before the digits; nothing for anything
// else (blanks, a "-", a value beyond 4294967295, the empty text).
std::optional<uint32_t> parse_u32_text(std::string_view text);

}  // namespace vantorelle
