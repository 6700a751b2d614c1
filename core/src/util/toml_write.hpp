// The text forms a TOML writer needs: keys, strings and floats that read back to exactly the
// value written.
//
// Strings take the first of five forms that fits the text: a basic string, a literal string, a
// multi-line basic string, a multi-line literal string, and otherwise a basic string with escapes
// (multi-line when the text holds a line feed). A multi-line form starts with a line feed when the
// text holds one and stays on one line otherwise. Non-ASCII characters are written as they are.
#pragma once

#include <string>
#include <string_view>

namespace vantorelle::toml {

// Whether a key may stand without quotes: one or more ASCII letters, digits, "-" and "_".
bool is_bare_key(std::string_view key);

// Bare when the key is made only of ASCII letters, digits, "-" and "_"; else a literal string when
// it holds a backslash or a double quotation mark but no single one and no control character;
// else a basic string with escapes.
void append_key(std::string& out, std::string_view key);

void append_string(std::string& out, std::string_view text);

// Positional notation with the shortest digits that read back to the same double, ".0" on whole
// numbers, never an exponent (1e20 is a 1, twenty zeros and ".0"); "nan" whatever its sign,
// "inf", "-inf", "-0.0".
void append_float(std::string& out, double value);

}  // namespace vantorelle::toml
