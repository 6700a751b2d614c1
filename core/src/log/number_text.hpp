// Unsigned decimal numbers written as plain text: in the names and files of an output directory,
// and in the fields of the texts a tournament reads (pairings files, the `genfens` value).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vantorelle {

// The whole text as a u32 in decimal, an optional "+" before the digits; nothing for anything
// else (blanks, a "-", a value beyond 4294967295, the empty text).
std::optional<uint32_t> parse_u32_text(std::string_view text);

// The same for a u64 (nothing beyond 18446744073709551615).
std::optional<uint64_t> parse_u64_text(std::string_view text);

}  // namespace vantorelle
