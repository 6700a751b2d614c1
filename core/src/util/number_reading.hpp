// Reading unsigned and floating-point numbers written as plain text: command-line values, with the
// reader's own failure wording that messages quote as they stand ("invalid digit found in string"),
// and the numbers in the names and files of an output directory and in the texts a tournament
// reads (pairings files, the `genfens` value).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace vantorelle {

// An optional "+" then decimal digits only, at most `max`. Failures: "cannot parse integer from
// empty string", "invalid digit found in string", "number too large to fit in target type".
std::expected<uint64_t, std::string> read_unsigned(std::string_view text, uint64_t max);

// The same reading without the wording: the whole text as a u32 in decimal, an optional "+"
// before the digits; nothing for anything else (blanks, a "-", a value beyond 4294967295, the
// empty text).
std::optional<uint32_t> parse_u32_text(std::string_view text);

// The same for a u64 (nothing beyond 18446744073709551615).
std::optional<uint64_t> parse_u64_text(std::string_view text);

// The decimal floating-point form of parse_f64. Failures: "cannot parse float from empty string",
// "invalid float literal".
std::expected<double, std::string> read_float(std::string_view text);

}  // namespace vantorelle
