// Small text helpers shared across the core.
#pragma once

#include <string>
#include <string_view>

namespace vantorelle {

// The text in double quotes, escaped the way a structural (debug) form shows it:
// \" \\ \n \r \t \0 and other control characters as \u{hex}.
std::string debug_quote(std::string_view text);

// Whether two texts are equal when ASCII letters are compared without regard to case.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// Indents every line after the first by `spaces` blanks (for nested pretty debug forms).
std::string indent_continuation(std::string_view text, int spaces);

}  // namespace vantorelle
