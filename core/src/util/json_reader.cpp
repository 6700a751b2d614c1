/*
 * Parses JSON text into a Value tree with a recursive-descent Parser that moves a single cursor
 * through the text. It tracks the current line and where that line starts, so each failure and
 * each value's span carries a line and a column. document() reads one value between blanks and
 * refuses anything after it. Containers nest at most kMaxDepth deep, strings are checked as UTF-8
 * and unescaped, and numbers stay 64-bit integers when written without fraction or exponent and in
 * range, else become doubles. Objects refuse a repeated key, reporting it just after that key.
 */
#include "util/json_reader.hpp"

#include <charconv>
#include <cmath>
#include <unordered_set>

#include "util/ascii.hpp"
#include "util/decimal.hpp"
#include "util/read_messages.hpp"
#include "util/unicode.hpp"

namespace vantorelle::json {
namespace {

// The top-level container is depth 1, so 128 nested brackets are accepted and the 129th fails.
constexpr int kMaxDepth = 128;
// Objects up to this size are checked for repeated keys by comparing pairs.
constexpr size_t kLinearDuplicateScan = 16;

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  Expected<Value> document() {
    skip_blanks();
    auto v = value(0);
    if (!v) return v;
    skip_blanks();
    // Example: "[1] x" fails at the x.
    if (pos_ < text_.size()) return fail_at_next("trailing characters");
    return v;
  }

 private:
  // Place after the byte at `offset` - 1, i.e. with `offset` bytes read.
  Position place(size_t offset) const {
    // The column is the count of bytes read on the current line: with line_start_ 10 and offset 13
    // it is 3.
    return Position{line_, static_cast<uint32_t>(offset - line_start_)};
  }
  Position here() const { return place(pos_); }

  std::unexpected<Error> fail(std::string message, Position at) const {
    return std::unexpected(Error{std::move(message), at});
  }
  // A failure at the next byte (counted as read), or at the end of the text.
  std::unexpected<Error> fail_at_next(std::string message) const {
    // Example: in "[1;" the cursor is at ';' (index 2), and place(3) gives column 3, the one-based
    // column of ';'.
    return fail(std::move(message), place(pos_ < text_.size() ? pos_ + 1 : pos_));
  }

  void skip_blanks() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      // Only blanks can hold a newline, because strings refuse raw control bytes and numbers and
      // literals have none. So counting lines here alone keeps positions right.
      if (c == '\n') {
        ++line_;
        line_start_ = pos_ + 1;
      } else if (c != ' ' && c != '\t' && c != '\r') {
        return;
      }
      ++pos_;
    }
  }

  Expected<Value> value(int depth) {
    if (pos_ >= text_.size()) return fail("EOF while parsing a value", here());
    // Taken before dispatch so the span starts at the opening bracket, quote or first character.
    Position start = here();
    Expected<Value> v;
    switch (text_[pos_]) {
      case '{':
        // Only containers raise the depth; scalars never count toward the limit.
        v = object(depth + 1);
        break;
      case '[':
        v = array(depth + 1);
        break;
      case '"': {
        auto s = string();
        if (!s) return std::unexpected(s.error());
        v = Value::string(std::move(*s));
        break;
      }
      case 't':
        v = literal("true", Value::boolean(true));
        break;
      case 'f':
        v = literal("false", Value::boolean(false));
        break;
      case 'n':
        v = literal("null", Value());
        break;
      default:
        // A leading '+' or '.' is not a number start and fails as "expected value".
        if (text_[pos_] == '-' || is_ascii_digit(text_[pos_])) {
          v = number();
        } else {
          return fail_at_next("expected value");
        }
    }
    if (v) v->set_span(start, here());
    return v;
  }

  Expected<Value> literal(std::string_view word, Value result) {
    for (char expected : word) {
      if (pos_ >= text_.size()) return fail("EOF while parsing a value", here());
      // Example: "nul" at the end of the text fails with EOF, and "nulx" fails at the x.
      if (text_[pos_] != expected) return fail_at_next("expected ident");
      ++pos_;
    }
    return result;
  }

  Expected<Value> number() {
    size_t begin = pos_;
    bool negative = text_[pos_] == '-';
    if (negative) ++pos_;
    if (pos_ >= text_.size()) return fail("EOF while parsing a value", here());
    // "-" alone is an EOF failure, and "-a" is an invalid number.
    if (!is_ascii_digit(text_[pos_])) return fail_at_next("invalid number");
    if (text_[pos_] == '0') {
      ++pos_;
      // Leading zeros are refused: "01" fails at the 1, while "0" and "0.5" pass.
      if (pos_ < text_.size() && is_ascii_digit(text_[pos_])) return fail_at_next("invalid number");
    } else {
      while (pos_ < text_.size() && is_ascii_digit(text_[pos_])) ++pos_;
    }
    bool is_integer = true;
    if (pos_ < text_.size() && text_[pos_] == '.') {
      is_integer = false;
      ++pos_;
      // A fraction or exponent needs at least one digit, so "1." and "1e+" fail.
      if (auto bad = expect_digits(); !bad) return std::unexpected(bad.error());
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      is_integer = false;
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (auto bad = expect_digits(); !bad) return std::unexpected(bad.error());
    }
    std::string_view literal_text = text_.substr(begin, pos_ - begin);
    if (is_integer) {
      // Out-of-range integers give nothing here and fall through to the double path.
      if (auto n = integer(literal_text, negative)) return *n;
    }
    // By now the literal matches JSON's number grammar, and an infinite result is refused.
    double x = *parse_f64(literal_text);
    if (std::isinf(x)) return fail("number out of range", here());
    return Value::number(x);
  }

  Expected<void> expect_digits() {
    if (pos_ >= text_.size()) return fail("EOF while parsing a value", here());
    if (!is_ascii_digit(text_[pos_])) return fail_at_next("invalid number");
    while (pos_ < text_.size() && is_ascii_digit(text_[pos_])) ++pos_;
    return {};
  }

  // An integer that fits 64 bits; -0 and integers beyond the range are read as floats.
  static std::optional<Value> integer(std::string_view text, bool negative) {
    std::string_view digits = negative ? text.substr(1) : text;
    uint64_t magnitude = 0;
    // Example: 18446744073709551616 (2^64) overflows from_chars and is read as a double instead.
    // The digits hold nothing but digits, so ptr needs no check.
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (ec != std::errc{}) return std::nullopt;
    if (!negative) return Value::unsigned_integer(magnitude);
    constexpr uint64_t kMostNegative = uint64_t{1} << 63;
    // "-0" keeps its sign as a float, and magnitudes above 2^63 do not fit. Exactly 2^63 becomes
    // INT64_MIN, because negating it as int64 would overflow. A non-negative text always becomes
    // an unsigned integer, however small.
    if (magnitude == 0 || magnitude > kMostNegative) return std::nullopt;
    return Value::integer(magnitude == kMostNegative ? INT64_MIN
                                                     : -static_cast<int64_t>(magnitude));
  }

  Expected<std::string> string() {
    ++pos_;  // opening quotation mark
    std::string out;
    // Plain bytes are copied in runs from run_start. Each escape first flushes the pending run,
    // then restarts the run after itself.
    size_t run_start = pos_;
    while (true) {
      if (pos_ >= text_.size()) return fail("EOF while parsing a string", here());
      auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        out.append(text_.substr(run_start, pos_ - run_start));
        ++pos_;
        return out;
      }
      if (c == '\\') {
        out.append(text_.substr(run_start, pos_ - run_start));
        if (auto e = escape(out); !e) return std::unexpected(e.error());
        run_start = pos_;
      } else if (c < 0x20) {
        return fail_at_next("control character (\\u0000-\\u001F) found while parsing a string");
      } else if (c < 0x80) {
        ++pos_;
      } else if (!skip_utf8_sequence()) {
        return fail_at_next("invalid unicode code point");
      }
    }
  }

  // Advances over one well-formed multi-byte UTF-8 sequence (no overlong forms, no surrogates).
  bool skip_utf8_sequence() {
    // Past the end this yields 0, which fails every range check, so a truncated sequence is
    // refused without reading beyond the text.
    auto byte = [&](size_t i) {
      return pos_ + i < text_.size() ? static_cast<unsigned char>(text_[pos_ + i]) : 0;
    };
    unsigned char lead = byte(0);
    size_t length = 0;
    // Second bytes normally range over 0x80–0xbf. Lead 0xe0 raises the floor to refuse overlong
    // forms, 0xed lowers the ceiling to refuse surrogates, 0xf0 refuses overlong four-byte forms
    // and 0xf4 caps code points at U+10FFFF. Leads 0xc0, 0xc1 and 0xf5 and above are refused
    // outright.
    unsigned char low = 0x80, high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
      length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      length = 3;
      if (lead == 0xe0) low = 0xa0;
      if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      length = 4;
      if (lead == 0xf0) low = 0x90;
      if (lead == 0xf4) high = 0x8f;
    } else {
      return false;
    }
    if (byte(1) < low || byte(1) > high) return false;
    for (size_t i = 2; i < length; ++i) {
      if (byte(i) < 0x80 || byte(i) > 0xbf) return false;
    }
    pos_ += length;
    return true;
  }

  Expected<void> escape(std::string& out) {
    ++pos_;  // backslash
    if (pos_ >= text_.size()) return fail("EOF while parsing a string", here());
    char c = text_[pos_++];
    if (c == 'u') return unicode_escape(out);
    // The two strings pair up by index: 'n' at index 5 maps to a newline.
    static constexpr std::string_view kEscaped = "\"\\/bfnrt";
    static constexpr std::string_view kMeant = "\"\\/\b\f\n\r\t";
    size_t i = kEscaped.find(c);
    if (i == std::string_view::npos) return fail("invalid escape", here());
    out.push_back(kMeant[i]);
    return {};
  }

  Expected<uint32_t> hex4() {
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i) {
      if (pos_ >= text_.size()) return fail("EOF while parsing a string", here());
      char c = text_[pos_++];
      uint32_t digit = 0;
      if (is_ascii_digit(c)) {
        digit = static_cast<uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<uint32_t>(c - 'A' + 10);
      } else {
        return fail("invalid escape", here());
      }
      // Example: "00e9" gives 0xe9, which is 233.
      n = n * 16 + digit;
    }
    return n;
  }

  Expected<void> unicode_escape(std::string& out) {
    auto first = hex4();
    if (!first) return std::unexpected(first.error());
    uint32_t code = *first;
    // A low surrogate (DC00–DFFF) with no high surrogate before it is refused.
    if (code >= 0xdc00 && code <= 0xdfff) {
      return fail("lone leading surrogate in hex escape", here());
    }
    if (code >= 0xd800 && code <= 0xdbff) {
      if (pos_ + 1 >= text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u') {
        return fail("unexpected end of hex escape", here());
      }
      pos_ += 2;
      auto second = hex4();
      if (!second) return std::unexpected(second.error());
      if (*second < 0xdc00 || *second > 0xdfff) {
        return fail("lone leading surrogate in hex escape", here());
      }
      // Example: D83D then DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      code = 0x10000 + ((code - 0xd800) << 10) + (*second - 0xdc00);
    }
    append_utf8(out, static_cast<char32_t>(code));
    return {};
  }

  Expected<Value> array(int depth) {
    // Checked before the bracket is consumed, so the failure points at the bracket itself.
    if (depth > kMaxDepth) return fail_at_next("recursion limit exceeded");
    ++pos_;  // [
    Elements items;
    skip_blanks();
    // The empty case is handled before the first value, so "[]" passes while "[,]" fails at the
    // comma.
    if (pos_ < text_.size() && text_[pos_] == ']') {
      ++pos_;
      return Value::array(std::move(items));
    }
    while (true) {
      auto item = value(depth);
      if (!item) return item;
      items.push_back(std::move(*item));
      skip_blanks();
      if (pos_ >= text_.size()) return fail("EOF while parsing a list", here());
      char c = text_[pos_];
      if (c == ']') {
        ++pos_;
        return Value::array(std::move(items));
      }
      if (c != ',') return fail_at_next("expected `,` or `]`");
      ++pos_;
      skip_blanks();
      // Example: "[1,]" fails at the ']'.
      if (pos_ < text_.size() && text_[pos_] == ']') return fail_at_next("trailing comma");
    }
  }

  Expected<Value> object(int depth) {
    if (depth > kMaxDepth) return fail_at_next("recursion limit exceeded");
    ++pos_;  // {
    Members members;
    // Stays empty until the object holds kLinearDuplicateScan members; see repeats.
    std::unordered_set<std::string> large_object_keys;
    skip_blanks();
    if (pos_ < text_.size() && text_[pos_] == '}') {
      ++pos_;
      return Value::object(std::move(members));
    }
    while (true) {
      if (pos_ >= text_.size()) return fail("EOF while parsing an object", here());
      if (text_[pos_] != '"') return fail_at_next("key must be a string");
      auto key = string();
      if (!key) return std::unexpected(key.error());
      // Taken before blanks are skipped, so both the duplicate failure and the stored member
      // position point just past the key's closing quote.
      Position key_end = here();
      // The repeat is found before the value is parsed, so {"a":1,"a":?} reports the duplicate,
      // not the bad value.
      if (repeats(members, large_object_keys, *key))
        return fail(read_messages::duplicate_field(*key), key_end);
      skip_blanks();
      if (pos_ >= text_.size()) return fail("EOF while parsing an object", here());
      if (text_[pos_] != ':') return fail_at_next("expected `:`");
      ++pos_;
      skip_blanks();
      auto v = value(depth);
      if (!v) return v;
      members.push_back(Member{std::move(*key), std::move(*v), key_end});
      skip_blanks();
      if (pos_ >= text_.size()) return fail("EOF while parsing an object", here());
      char c = text_[pos_];
      if (c == '}') {
        ++pos_;
        return Value::object(std::move(members));
      }
      if (c != ',') return fail_at_next("expected `,` or `}`");
      ++pos_;
      skip_blanks();
      if (pos_ < text_.size() && text_[pos_] == '}') return fail_at_next("trailing comma");
    }
  }

  // Whether `key` is already a member; large objects keep a set of their keys.
  static bool repeats(const Members& members, std::unordered_set<std::string>& keys,
                      std::string_view key) {
    if (members.size() < kLinearDuplicateScan) {
      for (const Member& m : members) {
        if (m.key == key) return true;
      }
      return false;
    }
    // Filled once, when the object first reaches kLinearDuplicateScan members. From then on each
    // checked key is inserted, so the set keeps pace with the members.
    if (keys.empty()) {
      for (const Member& m : members) keys.insert(m.key);
    }
    // insert reports false when the key was already in the set.
    return !keys.insert(std::string(key)).second;
  }

  std::string_view text_;
  // Index of the next byte to read.
  size_t pos_ = 0;
  // One-based line of the cursor.
  uint32_t line_ = 1;
  // Offset of the first byte of the current line, the base of column numbers.
  size_t line_start_ = 0;
};

}  // namespace

// Each call builds a fresh Parser, so no state carries over between texts.
Expected<Value> parse(std::string_view text) {
  return Parser(text).document();
}

}  // namespace vantorelle::json
