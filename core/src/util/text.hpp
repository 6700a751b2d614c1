// Small text helpers shared across the core.
#pragma once

#include <string>
#include <string_view>

namespace vantorelle {

// The text in double quotes, escaped the way a structural (debug) form shows it:
// \" \\ \n \r \t \0 and other control characters as \u{hex}.
std::string debug_quote(std::string_view text);

// Whether `text` (UTF-8) holds a control character: C0 (below U+0020), DEL or C1 (U+0080 to
// U+009F).
bool has_control_character(std::string_view text);

// `text` (UTF-8) with every control character written as \u{hex}, for showing outside text
// (engine output above all) on a terminal: raw, it could ring the bell, move the cursor, clear
// the screen or retitle the window.
std::string escape_control_characters(std::string_view text);

// Whether two texts are equal when ASCII letters are compared without regard to case.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// Indents every line after the first by `spaces` blanks (for nested pretty debug forms).
std::string indent_continuation(std::string_view text, int spaces);

}  // namespace vantorelle
