#include "util/json_writer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vantorelle::json {
namespace {

constexpr int kLowestPlainExponent = -5;
constexpr int kHighestPlainExponent = 15;

bool needs_escape(unsigned char c) {
  return c < 0x20 || c == '"' || c == '\\';
}

// The index of the first byte that needs an escape, or text.size(). Nearly every string written
// (every key, a move, a FEN) holds none, so eight bytes are looked at together until a word holds
// one: a byte below 0x20, or a quote or backslash (a byte equal to them after the xor is zero).
// Each test finds every word that holds such a byte; the byte itself is then found one at a time.
std::size_t first_escape(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  const auto has_zero = [](std::uint64_t w) { return (w - kOnes) & ~w & kHighs; };
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + i, sizeof w);
    const std::uint64_t control = (w - kOnes * 0x20) & ~w & kHighs;
    if (control | has_zero(w ^ (kOnes * '"')) | has_zero(w ^ (kOnes * '\\'))) break;
  }
  for (; i < text.size(); ++i) {
    if (needs_escape(static_cast<unsigned char>(text[i]))) return i;
  }
  return text.size();
}

void append_escape(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\r':
      out += "\\r";
      return;
    default:
      out += "\\u00";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xf]);
  }
}

template <typename Integer>
void append_integer(std::string& out, Integer n) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  (void)ec;  // 24 bytes hold every 64-bit integer
  out.append(buf, end);
}

// Places the significant digits around the decimal point, padding with zeros.
void append_plain(std::string& out, std::string_view digits, int exponent) {
  if (exponent < 0) {
    out += "0.";
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out += digits;
    return;
  }
  auto integer_digits = static_cast<size_t>(exponent) + 1;
  if (digits.size() <= integer_digits) {
    out += digits;
    out.append(integer_digits - digits.size(), '0');
    out += ".0";
    return;
  }
  out += digits.substr(0, integer_digits);
  out.push_back('.');
  out += digits.substr(integer_digits);
}

void append_scientific(std::string& out, std::string_view digits, int exponent) {
  out.push_back(digits[0]);
  if (digits.size() > 1) {
    out.push_back('.');
    out += digits.substr(1);
  }
  out.push_back('e');
  out.push_back(exponent < 0 ? '-' : '+');
  append_integer(out, std::abs(exponent));
}

}  // namespace

void append_number(std::string& out, double x) {
  if (!std::isfinite(x)) {
    out += "null";
    return;
  }
  if (std::signbit(x)) out.push_back('-');
  // Shortest round-trip digits in the form d.ddde±XX, split into digits and exponent.
  char buf[32];
  auto [end, ec] =
      std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
  (void)ec;  // 32 bytes hold every shortest form
  std::string_view text(buf, static_cast<size_t>(end - buf));
  size_t e = text.find('e');
  std::string digits;
  digits.push_back(text[0]);
  if (e > 1) digits.append(text.substr(2, e - 2));
  int exponent = 0;
  std::string_view exponent_text = text.substr(e + 1);
  if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
  if (exponent >= kLowestPlainExponent && exponent <= kHighestPlainExponent) {
    append_plain(out, digits, exponent);
  } else {
    append_scientific(out, digits, exponent);
  }
}

std::string format_number(double x) {
  std::string out;
  append_number(out, x);
  return out;
}

void append_string(std::string& out, std::string_view text) {
  // Nearly every string written (every key, a move, a FEN) needs no escape: it goes in with one
  // copy, its quotes written in place, instead of a copy per run and two appends of a quote.
  const std::size_t plain = first_escape(text);
  if (plain == text.size()) {
    const size_t at = out.size();
    out.resize(at + text.size() + 2);
    char* to = out.data() + at;
    *to = '"';
    std::memcpy(to + 1, text.data(), text.size());
    to[text.size() + 1] = '"';
    return;
  }
  out.push_back('"');
  size_t run_start = 0;
  for (size_t i = plain; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (!needs_escape(c)) continue;
    out.append(text.substr(run_start, i - run_start));
    append_escape(out, c);
    run_start = i + 1;
  }
  out.append(text.substr(run_start));
  out.push_back('"');
}

void Writer::new_line() {
  out_.push_back('\n');
  out_.append(static_cast<size_t>(depth_) * 2, ' ');
}

void Writer::before_item() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (need_comma_) out_.push_back(',');
  if (style_ == Style::Pretty && depth_ > 0) new_line();
}

void Writer::close(char bracket) {
  --depth_;
  // need_comma_ is set exactly when the container holds something.
  if (style_ == Style::Pretty && need_comma_) new_line();
  out_.push_back(bracket);
  need_comma_ = true;
}

Writer& Writer::begin_object() {
  before_item();
  out_.push_back('{');
  ++depth_;
  need_comma_ = false;
  return *this;
}

Writer& Writer::end_object() {
  close('}');
  return *this;
}

Writer& Writer::begin_array() {
  before_item();
  out_.push_back('[');
  ++depth_;
  need_comma_ = false;
  return *this;
}

Writer& Writer::end_array() {
  close(']');
  return *this;
}

Writer& Writer::key(std::string_view name) {
  before_item();
  append_string(out_, name);
  if (style_ == Style::Pretty) {
    out_.append(": ", 2);
  } else {
    out_.push_back(':');
  }
  after_key_ = true;
  return *this;
}

Writer& Writer::null_value() {
  before_item();
  out_ += "null";
  need_comma_ = true;
  return *this;
}

Writer& Writer::boolean(bool b) {
  before_item();
  out_ += b ? "true" : "false";
  need_comma_ = true;
  return *this;
}

Writer& Writer::integer(int64_t n) {
  before_item();
  append_integer(out_, n);
  need_comma_ = true;
  return *this;
}

Writer& Writer::unsigned_integer(uint64_t n) {
  before_item();
  append_integer(out_, n);
  need_comma_ = true;
  return *this;
}

Writer& Writer::number(double x) {
  before_item();
  append_number(out_, x);
  need_comma_ = true;
  return *this;
}

Writer& Writer::string(std::string_view text) {
  before_item();
  append_string(out_, text);
  need_comma_ = true;
  return *this;
}

Writer& Writer::value(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null:
      return null_value();
    case Value::Kind::Bool:
      return boolean(*v.as_bool());
    case Value::Kind::Int:
      return integer(*v.as_i64());
    case Value::Kind::UInt:
      return unsigned_integer(*v.as_u64());
    case Value::Kind::Float:
      return number(*v.as_f64());
    case Value::Kind::String:
      return string(*v.as_string());
    case Value::Kind::Array:
      begin_array();
      for (const Value& item : *v.as_array()) value(item);
      return end_array();
    case Value::Kind::Object:
      begin_object();
      for (const Member& m : *v.as_object()) key(m.key).value(m.value);
      return end_object();
  }
  return *this;
}

std::string to_compact(const Value& v) {
  std::string out;
  Writer(out).value(v);
  return out;
}

std::string to_pretty(const Value& v) {
  std::string out;
  Writer(out, Style::Pretty).value(v);
  return out;
}

}  // namespace vantorelle::json
