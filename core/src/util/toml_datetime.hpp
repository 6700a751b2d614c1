// TOML date-times: offset and local date-times, local dates and local times (seconds optional).
#pragma once

#include "util/toml.hpp"
#include "util/toml_cursor.hpp"

namespace vantorelle::toml::detail {

// Whether the text at the cursor starts a date ("DDDD-") or a time ("DD:").
bool at_datetime(const Cursor& cursor);
bool scan_datetime(Cursor& cursor, Datetime& out);

}  // namespace vantorelle::toml::detail
