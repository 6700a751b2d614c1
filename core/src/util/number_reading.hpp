// Reading numbers from command-line texts with the reader's own failure wording, which messages
// quote as they stand ("invalid digit found in string").
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace vantorelle {

// An optional "+" then decimal digits only, at most `max`. Failures: "cannot parse integer from
// empty string", "invalid digit found in string", "number too large to fit in target type".
std::expected<uint64_t, std::string> read_unsigned(std::string_view text, uint64_t max);

// The decimal floating-point form of parse_f64. Failures: "cannot parse float from empty string",
// "invalid float literal".
std::expected<double, std::string> read_float(std::string_view text);

}  // namespace vantorelle
