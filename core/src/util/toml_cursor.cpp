/*
 * Implements the Cursor's shared lexing steps: byte peeks and moves, the blank, comment and
 * newline skippers built on them, and failure recording. Only the first error is kept, so failures
 * raised later while callers unwind cannot replace it.
 */
#include "util/toml_cursor.hpp"

#include <algorithm>

#include "util/unicode.hpp"

namespace vantorelle::toml::detail {

size_t utf8_length(unsigned char lead) {
  // Lead bytes 0xF8 and above, and continuation bytes 0x80 to 0xBF, count as one byte.
  if (lead >= 0xf0 && lead <= 0xf7) return 4;
  if (lead >= 0xe0 && lead <= 0xef) return 3;
  if (lead >= 0xc0 && lead <= 0xdf) return 2;
  return 1;
}

bool Cursor::consume(char c) {
  if (peek() != static_cast<unsigned char>(c)) return false;
  ++pos_;
  return true;
}

bool Cursor::fail(ParseError error) {
  if (!error_) error_ = std::move(error);
  return false;
}

bool Cursor::fail(size_t begin, size_t end, std::string message) {
  return fail(ParseError{std::move(message), Span{begin, end}, {}});
}

bool Cursor::fail_here(std::string message) {
  // The span covers the whole character under the cursor, clipped at the end of the text when the
  // lead byte promises more bytes than remain.
  size_t end = at_end() ? pos_ : std::min(text_.size(), pos_ + utf8_length(peek()));
  return fail(pos_, end, std::move(message));
}

bool Cursor::check_utf8() {
  const size_t bad = first_invalid_utf8(text_);
  return bad == std::string_view::npos || fail(bad, bad + 1, "invalid utf-8 sequence");
}

void Cursor::skip_blanks() {
  while (peek() == ' ' || peek() == '\t') ++pos_;
}

bool Cursor::skip_comment() {
  ++pos_;  // '#'
  while (!at_end() && !at_newline()) {
    auto c = static_cast<unsigned char>(text_[pos_]);
    if (is_control(c)) return fail(pos_, pos_ + 1, "invalid control character in comment");
    ++pos_;
  }
  return true;
}

bool Cursor::consume_newline() {
  if (peek() == '\n') {
    ++pos_;
    return true;
  }
  // A lone \r is not a newline: it returns false and leaves the cursor where it was.
  if (peek() == '\r' && peek(1) == '\n') {
    pos_ += 2;
    return true;
  }
  return false;
}

bool Cursor::skip_blanks_comments_newlines() {
  for (;;) {
    skip_blanks();
    if (peek() == '#') {
      if (!skip_comment()) return false;
    } else if (!consume_newline()) {
      return true;
    }
  }
}

}  // namespace vantorelle::toml::detail
