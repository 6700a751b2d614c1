// Writing a specification back as the text of config.toml.
//
// The text reads back into an equal TournamentConfig and does not depend on the order of the file
// that was read: every table lists its keys in declaration order, optional values that hold
// nothing are left out, `env` and `option` are in ascending byte order. Layout: the root table's
// key lines first, then every table under a "[path]" or "[[path]]" header, each followed by its
// own sub-tables, with one empty line before every header; arrays on one line; no inline tables.
#pragma once

#include <string>

#include "config/tournament_config.hpp"
#include "error.hpp"

namespace vantorelle {

// The only failure is a path that is not UTF-8: "path contains invalid UTF-8 characters".
Result<std::string> tournament_config_to_toml(const TournamentConfig& config);

}  // namespace vantorelle
