#include "util/text.hpp"

#include <fmt/format.h>

#include <iterator>

namespace vantorelle {

std::string debug_quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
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
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
  return out;
}

namespace {

// The length of the control character at the start of `text`, 0 when it starts with another.
std::size_t control_length(std::string_view text) {
  auto c = static_cast<unsigned char>(text[0]);
  if (c < 0x20 || c == 0x7f) return 1;
  if (c == 0xc2 && text.size() > 1) {
    auto next = static_cast<unsigned char>(text[1]);
    if (next >= 0x80 && next <= 0x9f) return 2;
  }
  return 0;
}

}  // namespace

bool has_control_character(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (control_length(text.substr(at)) > 0) return true;
  }
  return false;
}

std::string escape_control_characters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = control_length(text.substr(at));
    if (length == 0) {
      out.push_back(text[at++]);
      continue;
    }
    unsigned code = length == 1 ? static_cast<unsigned char>(text[at])
                                : static_cast<unsigned char>(text[at + 1]);
    fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", code);
    at += length;
  }
  return out;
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
