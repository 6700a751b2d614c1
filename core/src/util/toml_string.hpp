// TOML string literals: basic and literal strings, on one line or over several.
#pragma once

#include <string>

#include "util/toml_cursor.hpp"

namespace vantorelle::toml::detail {

// Reads the string that starts at the cursor (on `"` or `'`) into `out`. Keys pass
// `allow_multiline = false`: for them `"""` is an empty string followed by a stray quote.
bool scan_string(Cursor& cursor, std::string& out, bool allow_multiline);

}  // namespace vantorelle::toml::detail
