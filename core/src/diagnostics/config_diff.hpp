// Every value that differs between two tournament specifications, found by walking their JSON
// value trees side by side and named by its JSON Pointer (RFC 6901), such as
// "/engine/0/options/Hash".
//
// Differences come out depth first: object members in ascending byte order of their keys, array
// elements in index order. Each carries a category (the part of the tournament specification it
// belongs to) and whether it can change playing strength or speed.
//
// Engine environments may hold licence keys or tokens, so no value of one is ever shown: inside
// the `env` table of an engine, kibitzer or `each` entry every value is replaced by "<redacted>",
// whether the difference is one variable, the whole table or a whole entry; the names stay.
//
// JSON form: "path", "category", "performance_relevant", "baseline", "current"; a side that has
// no value at the path is left out.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/tournament_config.hpp"
#include "error.hpp"
#include "util/json.hpp"

namespace vantorelle {

struct ConfigDifference {
  std::string path;
  std::string category;  // "tournament", "metadata", "output", "openings", "resources", "engine"
  bool performance_relevant = true;
  std::optional<json::Value> baseline{};  // absent when the path does not exist there
  std::optional<json::Value> current{};
  friend bool operator==(const ConfigDifference&, const ConfigDifference&) = default;
};

// Fails with "serializing baseline: {}" or "serializing current: {}" when a specification has no
// JSON form.
Result<std::vector<ConfigDifference>> diff_run_configs(const TournamentConfig& baseline,
                                                       const TournamentConfig& current);

// Appends the differences at and below `path` between two sides, each absent or a value.
void diff_config_values(const std::string& path, const json::Value* baseline,
                        const json::Value* current, std::vector<ConfigDifference>& out);

// `value` as shown at `path`: environment values masked, everything else as it is.
json::Value redact_env_value(std::string_view path, const json::Value& value);

void write_config_difference_json(json::Writer& w, const ConfigDifference& difference);

}  // namespace vantorelle
