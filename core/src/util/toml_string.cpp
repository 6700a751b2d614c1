#include "util/toml_string.hpp"

#include <algorithm>
#include <cstdint>

#include "util/unicode.hpp"

namespace vantorelle::toml::detail {
namespace {

constexpr const char* kUnterminated = "unterminated string";
constexpr const char* kInvalidEscape = "invalid escape sequence";
constexpr const char* kControlInString = "invalid control character in string";

int hex_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// \xHH, \uHHHH or \UHHHHHHHH: `digits` hex digits after the letter, naming a Unicode scalar value.
bool scan_hex_escape(Cursor& c, size_t digits, std::string& out) {
  const size_t start = c.pos();
  c.advance(2);
  uint32_t cp = 0;
  for (size_t i = 0; i < digits; ++i) {
    int v = hex_value(c.peek());
    if (v < 0) return c.fail(start, c.pos() + (c.at_end() ? 0 : 1), kInvalidEscape);
    cp = cp * 16 + static_cast<uint32_t>(v);
    c.advance();
  }
  if (cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
    return c.fail(start, c.pos(), "escape names no unicode scalar value");
  }
  append_utf8(out, cp);
  return true;
}

bool scan_escape(Cursor& c, std::string& out) {
  const int letter = c.peek(1);
  char plain = 0;
  switch (letter) {
    case 'b':
      plain = '\b';
      break;
    case 't':
      plain = '\t';
      break;
    case 'n':
      plain = '\n';
      break;
    case 'f':
      plain = '\f';
      break;
    case 'r':
      plain = '\r';
      break;
    case 'e':
      plain = '\x1b';
      break;
    case '"':
      plain = '"';
      break;
    case '\\':
      plain = '\\';
      break;
    case 'x':
      return scan_hex_escape(c, 2, out);
    case 'u':
      return scan_hex_escape(c, 4, out);
    case 'U':
      return scan_hex_escape(c, 8, out);
    default: {
      size_t len = letter == kEnd ? 1 : 1 + utf8_length(static_cast<unsigned char>(letter));
      return c.fail(c.pos(), c.pos() + len, kInvalidEscape);
    }
  }
  out.push_back(plain);
  c.advance(2);
  return true;
}

// A backslash at the end of a line in a multi-line basic string swallows the line break and
// every blank and line break after it.
bool scan_line_ending_backslash(Cursor& c) {
  const size_t start = c.pos();
  c.advance();
  c.skip_blanks();
  if (!c.consume_newline()) return c.fail(start, start + 1, kInvalidEscape);
  for (;;) {
    c.skip_blanks();
    if (!c.consume_newline()) return true;
  }
}

// The form of the string being read: on one line, or between tripled quotes across lines.
enum class Lines { Single, Multi };

// Appends the run of bytes that need no attention (anything but quotes, backslashes when
// `escapes`, and control characters; `\n` too on a single line).
void take_plain_run(Cursor& c, std::string& out, char quote, bool escapes, Lines lines) {
  const bool multiline = lines == Lines::Multi;
  const std::string_view text = c.text();
  size_t i = c.pos();
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b == static_cast<unsigned char>(quote) || (escapes && b == '\\')) break;
    if (is_control(b) && !(multiline && b == '\n')) break;
    ++i;
  }
  out.append(text.substr(c.pos(), i - c.pos()));
  c.advance(i - c.pos());
}

bool scan_single_line(Cursor& c, std::string& out, char quote) {
  const size_t open = c.pos();
  const bool escapes = quote == '"';
  c.advance();
  for (;;) {
    take_plain_run(c, out, quote, escapes, Lines::Single);
    const int b = c.peek();
    if (b == kEnd || c.at_newline()) return c.fail(open, open + 1, kUnterminated);
    if (b == quote) {
      c.advance();
      return true;
    }
    if (b == '\\') {
      if (!scan_escape(c, out)) return false;
      continue;
    }
    return c.fail_here(kControlInString);
  }
}

// At a run of closing quotes: up to two of them may still belong to the content.
bool close_multiline(Cursor& c, std::string& out, char quote) {
  size_t run = 0;
  while (c.peek(run) == static_cast<unsigned char>(quote)) ++run;
  if (run < 3) {
    out.append(run, quote);
    c.advance(run);
    return false;
  }
  const size_t kept = std::min<size_t>(run - 3, 2);
  out.append(kept, quote);
  c.advance(kept + 3);
  return true;
}

bool scan_multiline(Cursor& c, std::string& out, char quote) {
  const size_t open = c.pos();
  const bool escapes = quote == '"';
  c.advance(3);
  c.consume_newline();  // a line break right after the opening quotes is not content
  for (;;) {
    take_plain_run(c, out, quote, escapes, Lines::Multi);
    const int b = c.peek();
    if (b == kEnd) return c.fail(open, open + 3, kUnterminated);
    if (b == quote) {
      if (close_multiline(c, out, quote)) return true;
    } else if (b == '\\') {
      const int next = c.peek(1);
      bool line_end = next == ' ' || next == '\t' || next == '\n' || next == '\r';
      if (!(line_end ? scan_line_ending_backslash(c) : scan_escape(c, out))) return false;
    } else if (c.at_newline()) {
      out.push_back('\n');
      c.consume_newline();
    } else {
      return c.fail_here(kControlInString);
    }
  }
}

}  // namespace

bool scan_string(Cursor& cursor, std::string& out, StringPlace place) {
  const char quote = static_cast<char>(cursor.peek());
  if (place == StringPlace::Value && cursor.peek(1) == quote && cursor.peek(2) == quote) {
    return scan_multiline(cursor, out, quote);
  }
  return scan_single_line(cursor, out, quote);
}

}  // namespace vantorelle::toml::detail
