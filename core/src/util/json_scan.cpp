/*
 * Most reads skip blanks and check the next bytes against the plain form; on anything else they
 * call decline() and return a neutral value (0, false, an empty view or nothing), so callers need
 * only test ok() at the end. Objects are read by begin_object and then next_key until it returns
 * nothing, first_member_ saying whether a comma is due. The integer readers share magnitude, and
 * f64 applies the same integer rule so whole numbers convert as the tree's integers would.
 */
#include "util/json_scan.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "util/ascii.hpp"
#include "util/decimal.hpp"
#include "util/unicode.hpp"

namespace vantorelle::json {
namespace {

// 2^63, the magnitude of INT64_MIN: -9223372036854775808 is taken, -9223372036854775809 declined.
constexpr uint64_t kMostNegative = uint64_t{1} << 63;

}  // namespace

size_t PlainScanner::index_of(std::span<const std::string_view> names, std::string_view key) {
  size_t i = 0;
  while (i < names.size() && names[i] != key) ++i;
  return i;
}

bool PlainScanner::expect(char c) {
  skip_blanks();
  if (ok_ && pos_ < text_.size() && text_[pos_] == c) {
    ++pos_;
    return true;
  }
  decline();
  return false;
}

void PlainScanner::begin_object() {
  first_member_ = expect('{');
}

std::optional<std::string_view> PlainScanner::next_key() {
  if (!ok_) return std::nullopt;
  skip_blanks();
  bool first = first_member_;
  // Cleared on every call, so each member after the first needs a comma.
  first_member_ = false;
  if (pos_ < text_.size() && text_[pos_] == '}') {
    // "{}" closes at once; "{...,}" is a trailing comma, which this path never sees.
    ++pos_;
    return std::nullopt;
  }
  if (!first && !expect(',')) return std::nullopt;
  skip_blanks();
  if (pos_ >= text_.size() || text_[pos_] != '"') {
    decline();
    return std::nullopt;
  }
  // Keys with escapes decline here, so the full reader handles them.
  std::string_view key = string();
  if (!expect(':')) return std::nullopt;
  return key;
}

bool PlainScanner::null_next() {
  skip_blanks();
  // A missing null is no failure: the caller goes on to read the value another way.
  if (!ok_ || text_.substr(pos_, 4) != "null") return false;
  pos_ += 4;
  return true;
}

bool PlainScanner::boolean() {
  skip_blanks();
  if (ok_ && text_.substr(pos_, 4) == "true") {
    pos_ += 4;
    return true;
  }
  if (ok_ && text_.substr(pos_, 5) == "false") {
    pos_ += 5;
    return false;
  }
  decline();
  return false;
}

std::optional<uint64_t> PlainScanner::magnitude(bool& negative) {
  skip_blanks();
  negative = pos_ < text_.size() && text_[pos_] == '-';
  size_t begin = negative ? pos_ + 1 : pos_;
  size_t end = begin;
  uint64_t n = 0;
  bool fits = true;
  while (end < text_.size() && is_ascii_digit(text_[end])) {
    auto digit = static_cast<uint64_t>(text_[end] - '0');
    // Once a digit overflows, fits stays false but the loop still walks to the literal's end;
    // "18446744073709551616" (2^64) declines.
    fits = fits && !__builtin_mul_overflow(n, 10, &n) && !__builtin_add_overflow(n, digit, &n);
    ++end;
  }
  // "007" is no integer (leading zero), nor are "12.5" or "1e3" (the byte after the digits); "-0"
  // passes here but declines below, since a negative needs n != 0.
  bool integer =
      end > begin && (text_[begin] != '0' || end == begin + 1) &&
      (end == text_.size() || (text_[end] != '.' && text_[end] != 'e' && text_[end] != 'E'));
  if (ok_ && integer && fits && (!negative || (n != 0 && n <= kMostNegative))) {
    pos_ = end;
    return n;
  }
  decline();
  return std::nullopt;
}

uint64_t PlainScanner::u64() {
  bool negative = false;
  auto n = magnitude(negative);
  if (!n || negative) {
    decline();
    return 0;
  }
  return *n;
}

uint32_t PlainScanner::u32() {
  uint64_t n = u64();
  if (n > std::numeric_limits<uint32_t>::max()) {
    decline();
    return 0;
  }
  return static_cast<uint32_t>(n);
}

int64_t PlainScanner::i64() {
  bool negative = false;
  auto n = magnitude(negative);
  if (!n) return 0;
  // Negating 2^63 as int64_t would overflow, so INT64_MIN is given directly.
  if (negative) return *n == kMostNegative ? INT64_MIN : -static_cast<int64_t>(*n);
  if (*n > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    decline();
    return 0;
  }
  return static_cast<int64_t>(*n);
}

int32_t PlainScanner::i32() {
  int64_t n = i64();
  if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max()) {
    decline();
    return 0;
  }
  return static_cast<int32_t>(n);
}

double PlainScanner::f64() {
  skip_blanks();
  size_t begin = pos_;
  auto digits = [&] {
    size_t from = pos_;
    while (pos_ < text_.size() && is_ascii_digit(text_[pos_])) ++pos_;
    return pos_ > from;
  };
  auto at = [&](std::string_view chars) {
    return pos_ < text_.size() && chars.find(text_[pos_]) != std::string_view::npos;
  };
  bool negative = at("-");
  if (negative) ++pos_;
  size_t int_begin = pos_;
  // digits() runs first, so text_[int_begin] is read only when it exists; a lone "-" is invalid.
  bool valid = digits() && (text_[int_begin] != '0' || pos_ == int_begin + 1);
  bool integer = true;
  if (valid && at(".")) {
    ++pos_;
    integer = false;
    valid = digits();
  }
  if (valid && at("eE")) {
    ++pos_;
    integer = false;
    if (at("+-")) ++pos_;
    valid = digits();
  }
  if (!ok_ || !valid) {
    decline();
    return 0.0;
  }
  std::string_view literal = text_.substr(begin, pos_ - begin);
  if (integer) {
    // As the reader keeps integers: exact unsigned or signed values converted, the rest (-0,
    // beyond 64 bits) read as decimal text.
    uint64_t n = 0;
    // Parses the digits after any sign; more than 64 bits gives an error and, like "-0", falls
    // through to parse_f64.
    auto [ptr, ec] = std::from_chars(text_.data() + int_begin, text_.data() + pos_, n);
    if (ec == std::errc{}) {
      if (!negative) return static_cast<double>(n);
      if (n != 0 && n <= kMostNegative) {
        return static_cast<double>(n == kMostNegative ? INT64_MIN : -static_cast<int64_t>(n));
      }
    }
  }
  auto x = parse_f64(literal);
  if (!x || std::isinf(*x)) {
    decline();
    return 0.0;
  }
  return *x;
}

std::string_view PlainScanner::string() {
  if (!expect('"')) return {};
  size_t begin = pos_;
  bool ascii = true;
  // Plain printable ASCII needs no look beyond the one comparison.
  auto plain = [](unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; };
  while (pos_ < text_.size()) {
    auto c = static_cast<unsigned char>(text_[pos_]);
    if (plain(c)) {
      ++pos_;
      continue;
    }
    if (c == '"') {
      std::string_view s = text_.substr(begin, pos_ - begin);
      ++pos_;
      // UTF-8 is checked only when a byte of 0x80 or above was seen.
      if (!ascii && !is_valid_utf8(s)) break;
      return s;
    }
    // Escapes and raw control bytes decline; a text ending before the closing quote leaves the
    // loop and declines too.
    if (c == '\\' || c < 0x20) break;
    ascii = false;
    ++pos_;
  }
  decline();
  return {};
}

size_t PlainScanner::name_of(std::span<const std::string_view> names) {
  // A declined string() yields an empty view; ok() is already false whatever index comes back.
  size_t i = index_of(names, string());
  if (i == names.size()) decline();
  return i;
}

void PlainScanner::end() {
  skip_blanks();
  // Anything but blanks after the value declines, as the full reader refuses trailing characters.
  if (pos_ != text_.size()) decline();
}

}  // namespace vantorelle::json
