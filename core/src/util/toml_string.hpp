// TOML string literals: basic and literal strings, on one line or over several.
#pragma once

#include <string>

#include "util/toml_cursor.hpp"

namespace vantorelle::toml::detail {

// Where a string stands: a key takes the one-line forms only, a value the multi-line ones too.
enum class StringPlace { Key, Value };

// Reads the string that starts at the cursor (on `"` or `'`) into `out`. For a key `"""` is an
// empty string followed by a stray quote.
bool scan_string(Cursor& cursor, std::string& out, StringPlace place);

}  // namespace vantorelle::toml::detail
