// Decimal number texts: reading floating-point numbers and rounding them to integers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vantorelle {

// Reads a whole text as a decimal floating-point number: an optional sign, then digits with an
// optional fraction (".5" and "5." included) and exponent, or one of the words inf, infinity and
// nan in any letter case. A magnitude too large for a double reads as infinity and one too small
// as zero, as correct rounding would give them. Anything else, blanks included, reads as nothing.
std::optional<double> parse_f64(std::string_view text);

// Rounds half away from zero to an unsigned 64-bit integer: NaN and negative values give 0,
// values beyond the range give the largest one.
uint64_t saturating_round_u64(double value);

}  // namespace vantorelle
