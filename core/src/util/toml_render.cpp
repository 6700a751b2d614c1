/*
 * Formats a parse error for people: the message, plus, when the error has a span, the source line
 * with its number, a column and carets under the failing text. Columns and caret counts are in
 * code points, and a leading byte order mark is left out of the first line.
 */
#include <fmt/format.h>

#include <algorithm>

#include "util/fmt_instances.hpp"
#include "util/toml.hpp"

namespace vantorelle::toml {
namespace {

constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";

size_t count_chars(std::string_view text) {
  size_t n = 0;
  // A byte of the form 10xxxxxx continues a UTF-8 sequence, so only lead bytes are counted.
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
  return n;
}

std::string render_message(const ParseError& error) {
  std::string out = error.message + "\n";
  if (error.path.empty()) return out;
  std::string joined;
  for (const auto& key : error.path) {
    if (!joined.empty()) joined.push_back('.');
    joined += key;
  }
  return out + fmt::format("in `{}`\n", joined);
}

}  // namespace

std::string render_error(std::string_view text, const ParseError& error) {
  if (!error.span) return render_message(error);
  size_t at = std::min(error.span->begin, text.size());
  // A failure at the very end, after a final line break, is shown on the last line.
  if (at == text.size() && at > 0 && text[at - 1] == '\n') --at;
  // When no earlier line break exists, rfind gives npos and npos + 1 wraps to 0, the start of the
  // text.
  const size_t line_start = at == 0 ? 0 : text.rfind('\n', at - 1) + 1;
  size_t line_end = std::min(text.find('\n', line_start), text.size());
  if (line_end > line_start && text[line_end - 1] == '\r') --line_end;
  const size_t content_start =
      line_start == 0 && text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : line_start;
  auto slice = [&](size_t from, size_t to) { return text.substr(from, to > from ? to - from : 0); };

  const auto line =
      1 + static_cast<size_t>(std::count(text.begin(), text.begin() + line_start, '\n'));
  const size_t column = 1 + count_chars(slice(content_start, at));
  // Carets stop at the line's end for spans over several lines, and one is shown even for an empty
  // span.
  const size_t carets =
      std::max<size_t>(1, count_chars(slice(at, std::min(error.span->end, line_end))));
  const std::string gutter(fmt::formatted_size("{}", line) + 1, ' ');
  return fmt::format("{} at line {}, column {}\n{}|\n{} | {}\n{}|{}{}\n{}\n",
                     error.heading.empty() ? "TOML parse error" : error.heading, line, column,
                     gutter, line, slice(content_start, line_end), gutter, std::string(column, ' '),
                     std::string(carets, '^'), error.message);
}

}  // namespace vantorelle::toml
