/*
 * Parses decimal text into doubles with std::from_chars, checking first what from_chars would
 * accept or misreport. The sign is taken off first and the shape is checked by hand. An
 * out-of-range result becomes infinity or zero depending on the decimal power of the text.
 * Rounding to an unsigned 64-bit integer saturates at both ends.
 */
#include "util/decimal.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "util/ascii.hpp"
#include "util/text.hpp"

namespace vantorelle {
namespace {

// Digits, an optional fraction and an optional exponent, with at least one digit before the
// exponent.
bool is_plain_decimal(std::string_view text) {
  size_t i = 0;
  size_t digits = 0;
  while (i < text.size() && is_ascii_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_ascii_digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t exponent_digits = 0;
    while (i < text.size() && is_ascii_digit(text[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  // Any leftover character, such as a second sign, a blank or an 'x', makes the text not plain.
  return i == text.size();
}

// Whether a decimal text that from_chars found out of range is too large rather than too small:
// the power of ten of its first significant digit plus its exponent is positive.
bool overflows(std::string_view text) {
  size_t exponent_at = text.find_first_of("eE");
  std::string_view mantissa = text.substr(0, exponent_at);
  size_t point = mantissa.find('.');
  std::string_view integer_part = mantissa.substr(0, point);
  std::string_view fraction =
      point == std::string_view::npos ? std::string_view{} : mantissa.substr(point + 1);
  long long power = 0;
  if (size_t first = integer_part.find_first_not_of('0'); first != std::string_view::npos) {
    // Example: for "00123.4e-5" the integer part is "00123" and its first significant digit is at
    // index 2, so the power is 5-2-1 = 2. The exponent -5 brings the total to -3, which is not
    // positive, so the value reads as zero.
    power = static_cast<long long>(integer_part.size() - first) - 1;
  } else if (size_t first_fraction = fraction.find_first_not_of('0');
             first_fraction != std::string_view::npos) {
    // Example: for "0.005" the first nonzero fraction digit is at index 2, which gives a power of
    // -3.
    power = -static_cast<long long>(first_fraction) - 1;
  } else {
    return false;
  }
  if (exponent_at != std::string_view::npos) {
    std::string_view digits = text.substr(exponent_at + 1);
    bool negative = digits.front() == '-';
    if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
    // is_plain_decimal guarantees a character after the 'e', so front() has something to read.
    // Leading zeros are dropped so that an exponent like "0000000000001" is not taken as huge.
    digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
    // Exponents beyond any double's range only need their sign.
    constexpr long long kFarBeyond = 1'000'000'000;
    long long magnitude = kFarBeyond;
    // An exponent of nine or fewer digits is parsed exactly. A longer one keeps kFarBeyond, and
    // then only its sign decides the result.
    if (digits.size() < 10)
      std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    power += negative ? -magnitude : magnitude;
  }
  return power > 0;
}

}  // namespace

std::optional<double> parse_f64(std::string_view text) {
  bool negative = false;
  // The sign is taken off here because from_chars refuses a leading '+'. It is put back at the
  // end, so "-inf", "-nan" and "-0" keep it.
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  double value = 0;
  if (equals_ignoring_ascii_case(text, "inf") || equals_ignoring_ascii_case(text, "infinity")) {
    value = std::numeric_limits<double>::infinity();
  } else if (equals_ignoring_ascii_case(text, "nan")) {
    value = std::numeric_limits<double>::quiet_NaN();
  } else if (is_plain_decimal(text)) {
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // An out-of-range result from from_chars carries no usable value, so overflows picks the
    // direction: "1e400" gives infinity and "1e-400" gives zero.
    if (ec == std::errc::result_out_of_range) {
      value = overflows(text) ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc{} || ptr != text.data() + text.size()) {
      return std::nullopt;
    }
  } else {
    return std::nullopt;
  }
  return negative ? -value : value;
}

uint64_t saturating_round_u64(double value) {
  // NaN, zero and every negative value, negative infinity included, give 0.
  if (std::isnan(value) || value <= 0) return 0;
  double rounded = std::round(value);
  // 2^64 is the first double beyond the range.
  if (rounded >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(rounded);
}

}  // namespace vantorelle
