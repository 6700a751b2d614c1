/*
 * Turns the token at the cursor into a TOML number. scan_number takes the longest run of digits,
 * letters, `_`, `.`, `+` and `-`, moves the cursor past it, then picks a reader: inf and nan
 * directly, read_prefixed for 0x/0o/0b, and read_decimal otherwise, which passes texts with a
 * fraction or exponent to read_float. Integers are kept as a sign flag plus a 64-bit magnitude
 * built by accumulate, after digit_run_end has checked the digit and underscore layout.
 */
#include "util/toml_number.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>

namespace vantorelle::toml::detail {
namespace {

constexpr const char* kInvalidNumber = "invalid number";
// The magnitude of -9223372036854775808 is 2^63, one more than the largest positive int64.
constexpr uint64_t kNegativeLimit = uint64_t{1} << 63;

bool is_token_char(int c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         c == '.' || c == '+' || c == '-';
}

// With base 8, '9' gives 9, which is not below 8, so -1; any non-digit also gives -1.
int digit_value(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  return v < base ? v : -1;
}

// End of "DIGIT *( DIGIT / _ DIGIT )" in `s` from `i` in the given base, or npos when the
// text there is not of that form.
size_t digit_run_end(std::string_view s, size_t i, int base) {
  if (i >= s.size() || digit_value(s[i], base) < 0) return std::string_view::npos;
  ++i;
  while (i < s.size()) {
    if (s[i] == '_') {
      // Each underscore must sit between two digits: for "1_000" the end is 5, while "1__0" and
      // "1_" give npos.
      if (i + 1 >= s.size() || digit_value(s[i + 1], base) < 0) return std::string_view::npos;
      i += 2;
    } else if (digit_value(s[i], base) >= 0) {
      ++i;
    } else {
      break;
    }
  }
  return i;
}

// Magnitude of the digits of `s` (underscores skipped); false when it passes 2^64 - 1.
bool accumulate(std::string_view s, int base, uint64_t& value) {
  value = 0;
  const uint64_t max = std::numeric_limits<uint64_t>::max();
  for (char ch : s) {
    if (ch == '_') continue;
    auto d = static_cast<uint64_t>(digit_value(ch, base));
    // Checks before multiplying so nothing wraps: in base 10 with value 1844674407370955161, digit
    // 5 still fits (giving 2^64 - 1), but digit 6 fails because (max - 6) / 10 is
    // 1844674407370955160.
    if (value > (max - d) / static_cast<uint64_t>(base)) return false;
    value = value * static_cast<uint64_t>(base) + d;
  }
  return true;
}

struct Token {
  std::string_view text;
  size_t begin = 0;
};

bool out_of_range(Cursor& c, const Token& t) {
  return c.fail(t.begin, t.begin + t.text.size(),
                "integer out of range; integers go from -9223372036854775808 to "
                "18446744073709551615");
}

bool read_prefixed(Cursor& c, const Token& t, Value::Data& out) {
  // scan_number sends only tokens starting with 0 and a letter with more text after it, so there
  // is no sign and these integers are stored as non-negative.
  const int base = t.text[1] == 'x' ? 16 : t.text[1] == 'o' ? 8 : 2;
  std::string_view digits = t.text.substr(2);
  if (digit_run_end(digits, 0, base) != digits.size()) {
    return c.fail(t.begin, t.begin + t.text.size(), kInvalidNumber);
  }
  uint64_t magnitude = 0;
  if (!accumulate(digits, base, magnitude)) return out_of_range(c, t);
  out = Integer{false, magnitude};
  return true;
}

// Whether a nonzero decimal float text (no sign, no underscores) is at least 1 in magnitude,
// which tells an overflow from an underflow when from_chars finds it out of range.
bool at_least_one(std::string_view s) {
  size_t e = s.find_first_of("eE");
  std::string_view mantissa = s.substr(0, e);
  long long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view exp_text = s.substr(e + 1);
    if (!exp_text.empty() && exp_text[0] == '+') exp_text.remove_prefix(1);
    auto [ptr, ec] = std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
    // An exponent too large for long long decides alone: positive means huge, negative means tiny.
    if (ec == std::errc::result_out_of_range) return exp_text[0] != '-';
  }
  const size_t point = std::min(mantissa.find('.'), mantissa.size());
  const size_t first = mantissa.find_first_not_of("0.");
  // Power of ten of the first nonzero digit: "123.4" gives point 3, first 0, lead 2; "0.001" gives
  // point 1, first 4, lead -3, so "0.001e3" sums to 0 and counts as at least one.
  const long long lead = first < point
                             ? static_cast<long long>(point - first) - 1
                             : static_cast<long long>(point) - static_cast<long long>(first);
  return lead + exponent >= 0;
}

bool read_float(Cursor& c, const Token& t, Value::Data& out) {
  // from_chars takes neither underscores nor plus signs; a plus changes nothing where it stands.
  std::string clean;
  clean.reserve(t.text.size());
  for (char ch : t.text) {
    if (ch != '_' && ch != '+') clean.push_back(ch);
  }
  double value = 0;
  auto [ptr, ec] = std::from_chars(clean.data(), clean.data() + clean.size(), value);
  if (ec == std::errc::result_out_of_range) {
    const bool negative = clean[0] == '-';
    // Only overflow is an error; an underflow such as 1e-400 becomes a zero that keeps its sign.
    if (at_least_one(std::string_view(clean).substr(negative ? 1 : 0))) {
      return c.fail(t.begin, t.begin + t.text.size(), "floating-point number out of range");
    }
    value = negative ? -0.0 : 0.0;
  } else if (ec != std::errc() || ptr != clean.data() + clean.size()) {
    return c.fail(t.begin, t.begin + t.text.size(), kInvalidNumber);
  }
  out = value;
  return true;
}

// Decimal integer or float, sign included:
// dec-int [ "." zero-prefixable-int ] [ "e" [sign] zero-prefixable-int ].
bool read_decimal(Cursor& c, const Token& t, Value::Data& out) {
  const std::string_view s = t.text;
  auto invalid = [&] { return c.fail(t.begin, t.begin + s.size(), kInvalidNumber); };
  const bool negative = s[0] == '-';
  const size_t digits_begin = (s[0] == '-' || s[0] == '+') ? 1 : 0;
  size_t i = digit_run_end(s, digits_begin, 10);
  if (i == std::string_view::npos) return invalid();
  // A digit run longer than one that starts with 0 is refused, whether "012" or "0_1"; a lone "0"
  // or "-0" passes.
  if (s[digits_begin] == '0' && i - digits_begin > 1) {
    return c.fail(t.begin, t.begin + s.size(), "leading zeros are not allowed");
  }
  const size_t int_end = i;
  // A point needs digits after it: "1." makes i npos, which skips the exponent step and fails the
  // final check.
  if (i < s.size() && s[i] == '.') i = digit_run_end(s, i + 1, 10);
  if (i != std::string_view::npos && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    i = digit_run_end(s, i, 10);
  }
  if (i != s.size()) return invalid();
  // No fraction or exponent was found, so the text is an integer; otherwise it goes to read_float.
  if (int_end == s.size()) {
    uint64_t magnitude = 0;
    if (!accumulate(s.substr(digits_begin), 10, magnitude)) return out_of_range(c, t);
    if (negative && magnitude > kNegativeLimit) return out_of_range(c, t);
    // "-0" is stored as a non-negative zero, so integer zero has a single form.
    out = Integer{negative && magnitude != 0, magnitude};
    return true;
  }
  return read_float(c, t, out);
}

}  // namespace

bool scan_number(Cursor& cursor, Value::Data& out) {
  const size_t begin = cursor.pos();
  size_t len = 0;
  while (is_token_char(cursor.peek(len))) ++len;
  const Token t{cursor.text().substr(begin, len), begin};
  // The cursor moves past the whole token before it is checked, so every error below spans the
  // full token.
  cursor.advance(len);
  std::string_view unsigned_text = t.text;
  if (!t.text.empty() && (t.text[0] == '+' || t.text[0] == '-')) unsigned_text.remove_prefix(1);
  // inf and nan are matched before prefixes and decimals; a leading minus negates the value.
  if (unsigned_text == "inf" || unsigned_text == "nan") {
    const double v = unsigned_text == "inf" ? std::numeric_limits<double>::infinity()
                                            : std::numeric_limits<double>::quiet_NaN();
    out = t.text[0] == '-' ? -v : v;
    return true;
  }
  if (t.text.size() > 2 && t.text[0] == '0' &&
      (t.text[1] == 'x' || t.text[1] == 'o' || t.text[1] == 'b')) {
    return read_prefixed(cursor, t, out);
  }
  if (t.text.empty()) return cursor.fail_here(kInvalidNumber);
  return read_decimal(cursor, t, out);
}

}  // namespace vantorelle::toml::detail
