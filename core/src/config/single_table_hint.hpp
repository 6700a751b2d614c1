// The answer to an array of tables of the specification written as one table: `[engine]` for
// `[[engine]]`, whether the table reader or the TOML reader meets it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantorelle {

// ": write each entry as an `[[engine]]` table, with two brackets; `[engine]` is one table", said
// after the failure, for `engine`, `kibitzer` and `player`; nothing for any other key.
std::optional<std::string> single_table_hint(std::string_view key);

}  // namespace vantorelle
