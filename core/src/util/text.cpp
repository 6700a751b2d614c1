/*
 * Escapes, checks, shortens and compares text for showing it to users. append_escaped is the one
 * escaping loop: debug_quote runs it between quotes with the quote and backslash escaped, and
 * escape_control_characters runs it bare. has_control_character tests the same byte classes
 * without building anything. Both cut_long_text overloads keep a head and a tail, count what lies
 * between them, and move their cut points off UTF-8 continuation bytes.
 */
#include "util/text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

namespace vantorelle {

namespace {

// The C1 control characters U+0080 to U+009F are 0xC2 followed by one of these in UTF-8.
bool is_c1_second_byte(unsigned char c) {
  return c >= 0x80 && c <= 0x9f;
}

// Whether the escaped text stands between double quotes, where '"' and '\' are escaped too.
enum class Quoting { Bare, Quoted };

// Appends `text` with every control character escaped, and the quote and backslash as `quoting`
// says.
void append_escaped(std::string& out, std::string_view text, Quoting quoting) {
  const bool quoted = quoting == Quoting::Quoted;
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += quoted ? "\\\"" : "\"";
        break;
      case '\\':
        out += quoted ? "\\\\" : "\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else if (c == 0xc2 && i + 1 < text.size() &&
                   is_c1_second_byte(static_cast<unsigned char>(text[i + 1]))) {
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(text[++i]));
        } else {
          // Bytes from 0x80 up that do not start a C1 character, ill-formed ones included, pass
          // through unchanged.
          out.push_back(ch);
        }
    }
  }
}

bool is_continuation_byte(char ch) {
  return (static_cast<unsigned char>(ch) & 0xc0) == 0x80;
}

}  // namespace

std::string debug_quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  append_escaped(out, text, Quoting::Quoted);
  out.push_back('"');
  return out;
}

bool has_control_character(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) return true;
    if (c == 0xc2 && i + 1 < text.size() &&
        is_c1_second_byte(static_cast<unsigned char>(text[i + 1]))) {
      return true;
    }
  }
  return false;
}

std::string escape_control_characters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text, Quoting::Bare);
  return out;
}

std::string cut_long_text(std::string_view text, size_t limit) {
  if (text.size() <= limit) return std::string(text);
  size_t middle = text.size() / 2;
  while (middle > 0 && is_continuation_byte(text[middle])) --middle;
  return cut_long_text(text.substr(0, middle), 0, text.substr(middle), limit);
}

std::string cut_long_text(std::string_view start, size_t missing, std::string_view end,
                          size_t limit) {
  if (missing == 0 && start.size() + end.size() <= limit) {
    return fmt::format("{}{}", start, end);
  }
  // head takes at most half the limit from start, and tail leaves the other half of end. For a
  // limit of 11, start shows at most 5 bytes and end at most 6.
  size_t head = std::min(start.size(), limit / 2);
  while (head > 0 && head < start.size() && is_continuation_byte(start[head])) --head;
  size_t tail = end.size() - std::min(end.size(), limit - limit / 2);
  while (tail < end.size() && is_continuation_byte(end[tail])) ++tail;
  // The count covers every byte between head and tail: the rest of start, the missing bytes, and
  // the front of end that was dropped.
  return fmt::format("{} [... {} bytes cut ...] {}", start.substr(0, head),
                     start.size() - head + missing + tail, end.substr(tail));
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string indent_continuation(std::string_view text, int spaces) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    out.push_back(ch);
    if (ch == '\n') out.append(static_cast<size_t>(spaces), ' ');
  }
  return out;
}

}  // namespace vantorelle
