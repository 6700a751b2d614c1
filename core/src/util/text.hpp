// Small text helpers shared across the core.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantorelle {

// The text in double quotes, escaped the way a structural (debug) form shows it:
// \" \\ \n \r \t \0 and other control characters as \u{hex}.
std::string debug_quote(std::string_view text);

// Whether `text` (UTF-8) holds a control character: C0 (below U+0020), DEL or C1 (U+0080 to
// U+009F).
bool has_control_character(std::string_view text);

// The text as it may be shown on a terminal: control characters (C0, DEL and the C1 range) as
// \n \r \t \0 or \u{hex}, so that text from outside can neither move the cursor nor change
// colours, titles or lines. Everything else is kept.
std::string escape_control_characters(std::string_view text);

// `text` whole when it has at most `limit` bytes; else its beginning and end, about `limit` bytes
// together and cut between UTF-8 characters, around "[... {} bytes cut ...]".
std::string cut_long_text(std::string_view text, size_t limit);

// The same for a text of which only its start and its end were kept, `missing` bytes apart (a
// long line read in passing): the count says every byte not shown, the missing ones included.
// `start` and `end` are each whole UTF-8 characters.
std::string cut_long_text(std::string_view start, size_t missing, std::string_view end,
                          size_t limit);

// Whether two texts are equal when ASCII letters are compared without regard to case.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// Indents every line after the first by `spaces` blanks (for nested pretty debug forms).
std::string indent_continuation(std::string_view text, int spaces);

}  // namespace vantorelle
