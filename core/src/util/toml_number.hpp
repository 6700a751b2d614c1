// TOML integers and floats: decimal, hexadecimal, octal and binary integers held as sign and
// 64-bit magnitude; floats rounded correctly, with inf and nan.
#pragma once

#include "util/toml.hpp"
#include "util/toml_cursor.hpp"

namespace vantorelle::toml::detail {

// Reads the number at the cursor into `out` (an Integer or a double).
bool scan_number(Cursor& cursor, Value::Data& out);

}  // namespace vantorelle::toml::detail
