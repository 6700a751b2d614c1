/*
 * Turns decimal text into unsigned or floating-point numbers in two forms: read_unsigned and
 * read_float return the failure wording that callers quote, while parse_u32_text and
 * parse_u64_text only say whether the text read. parse_u64_text goes through read_unsigned and
 * drops its wording, and parse_u32_text scans the digits itself.
 */
#include "util/number_reading.hpp"

#include <charconv>

#include "util/decimal.hpp"

namespace vantorelle {

std::expected<uint64_t, std::string> read_unsigned(std::string_view text, uint64_t max) {
  if (text.empty()) return std::unexpected("cannot parse integer from empty string");
  std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
  // Every character is checked before from_chars, because from_chars stops at the first non-digit
  // and would accept "12x" as 12. A second sign, as in "++5", also fails here.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::unexpected("invalid digit found in string");
  }
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec == std::errc::result_out_of_range) {
    return std::unexpected("number too large to fit in target type");
  }
  // With a max of 255, from_chars reads "300" as 300, and it is refused here with the same wording
  // as a u64 overflow.
  if (value > max) return std::unexpected("number too large to fit in target type");
  return value;
}

std::optional<uint32_t> parse_u32_text(std::string_view text) {
  // read_unsigned's answer without its texts: every position of a book has two such counters.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // Checking after each digit keeps value at or below UINT32_MAX*10+9, well inside a u64.
    // "4294967296" is refused at its last digit.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

std::optional<uint64_t> parse_u64_text(std::string_view text) {
  auto value = read_unsigned(text, UINT64_MAX);
  if (!value) return std::nullopt;
  return *value;
}

std::expected<double, std::string> read_float(std::string_view text) {
  if (text.empty()) return std::unexpected("cannot parse float from empty string");
  if (auto value = parse_f64(text)) return *value;
  return std::unexpected("invalid float literal");
}

}  // namespace vantorelle
