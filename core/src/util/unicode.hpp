// Unicode helpers for text that comes from outside (engine output, files, specifications).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantorelle {

// `bytes` as valid UTF-8: each maximal ill-formed subsequence (the longest start of a valid
// sequence, or else one byte) becomes one U+FFFD, so that "\xE2\x82" followed by "A" reads as
// one U+FFFD and "A".
std::string utf8_lossy(std::string_view bytes);

// The same, appended to `out`.
void append_utf8_lossy(std::string& out, std::string_view bytes);

// A UTF-8 continuation byte (10xxxxxx): never the first byte of a character.
constexpr bool is_utf8_continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xc0) == 0x80;
}

// Well-formed UTF-8: no stray continuation bytes, overlong forms, surrogates or code points
// beyond U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// `text` without the characters of the Unicode White_Space property at either end.
std::string_view trim_white_space(std::string_view text);
// The same at one end only.
std::string_view trim_leading_white_space(std::string_view text);
std::string_view trim_trailing_white_space(std::string_view text);

// The next run of characters that are not White_Space in `text`, which is advanced past it;
// empty once `text` holds no more words.
std::string_view take_word(std::string_view& text);

// The full Unicode lower-case mapping, independent of any locale (final sigma included), so one
// character may become several; ill-formed bytes become U+FFFD first.
std::string to_lower_full(std::string_view text);

// Offset of the first byte of `bytes` that is not part of well-formed UTF-8, or npos.
std::size_t first_invalid_utf8(std::string_view bytes);

// Appends the UTF-8 form of the Unicode scalar value `code`.
void append_utf8(std::string& out, char32_t code);

}  // namespace vantorelle
