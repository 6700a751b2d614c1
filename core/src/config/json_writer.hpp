// A specification as JSON: the value tree that run comparisons walk, and the compact rendering
// that fingerprints are computed from.
//
// Both hold every key of every table under its TOML name, null for a value that is unset or a
// float that is not finite; lists are arrays in their order, `env` and `option` objects in
// ascending byte order of their keys. The rendering writes each object's members in declaration
// order; the tree keeps every object's keys in ascending byte order.
#pragma once

#include <string>

#include "config/tournament_config.hpp"
#include "error.hpp"
#include "util/json.hpp"

namespace vantorelle {

// The only failure is a path that is not UTF-8: "path contains invalid UTF-8 characters".
Result<json::Value> tournament_config_to_json_value(const TournamentConfig& config);

// Appends the compact object to `out`; on failure nothing is appended.
Result<void> tournament_config_to_json(const TournamentConfig& config, std::string& out);

}  // namespace vantorelle
