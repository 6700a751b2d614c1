// Reading position inside a TOML document, with the blank, comment and newline rules that every
// part of the grammar shares, and the first failure met.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "util/ascii.hpp"
#include "util/toml.hpp"

namespace vantorelle::toml::detail {

inline constexpr int kEnd = -1;

// Control characters that may appear nowhere but where the grammar names them (tab is allowed).
inline bool is_control(unsigned char c) {
  return (c < 0x20 && c != '\t') || c == 0x7f;
}
// Byte length of the UTF-8 character that starts with `lead` (1 for anything else).
size_t utf8_length(unsigned char lead);

class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  std::string_view text() const { return text_; }
  size_t pos() const { return pos_; }
  bool at_end() const { return pos_ >= text_.size(); }
  // The byte `ahead` places on, as unsigned char, or kEnd past the text.
  int peek(size_t ahead = 0) const {
    return pos_ + ahead < text_.size() ? static_cast<unsigned char>(text_[pos_ + ahead]) : kEnd;
  }
  void advance(size_t n = 1) { pos_ += n; }
  bool consume(char c);
  bool starts_with(std::string_view s) const { return text_.substr(pos_).starts_with(s); }

  // Records the first failure; always returns false so that callers can `return fail(...)`.
  bool fail(ParseError error);
  bool fail(size_t begin, size_t end, std::string message);
  // Failure at the character under the cursor (an empty span at the end of the text).
  bool fail_here(std::string message);
  std::optional<ParseError>& error() { return error_; }

  // Refuses text that is not UTF-8, pointing at the first bad byte.
  bool check_utf8();
  void skip_blanks();
  // At "#": the comment up to the end of its line, refusing control characters.
  bool skip_comment();
  bool at_newline() const { return peek() == '\n' || (peek() == '\r' && peek(1) == '\n'); }
  bool consume_newline();
  // Blanks, comments and newlines, as allowed between the items of arrays and inline tables.
  bool skip_blanks_comments_newlines();

 private:
  std::string_view text_;
  size_t pos_ = 0;
  std::optional<ParseError> error_;
};

}  // namespace vantorelle::toml::detail
