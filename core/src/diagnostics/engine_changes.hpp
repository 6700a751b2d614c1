// Whose engine a changed field of a run's configuration bears on: the anchor's, an opponent's,
// or every engine's.
//
// The anchor's speed is measured against its opponents' in the same games, which cancels the
// machine's load only while the opponents are the same in both runs; a change to an opponent's
// entry (its command, options or limits) moves that measure without the anchor changing at all.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/tournament_config.hpp"
#include "diagnostics/config_diff.hpp"

namespace vantorelle {

// The index of the anchor's `engine` entry: its place among the participants a run announced,
// when they are one to one with the entries, else the entry named so; nothing when neither
// tells.
std::optional<size_t> anchor_engine_entry(const TournamentConfig& config,
                                          const std::vector<std::string>& participants,
                                          std::string_view anchor);

// The paths of the performance-relevant differences that change an opponent: those inside
// another engine's entry (any engine's, when the anchor's entry is unknown) and those inside
// `each`, which every entry takes.
std::vector<std::string> opponent_changes(const std::vector<ConfigDifference>& differences,
                                          std::optional<size_t> anchor_entry);

// Whether a performance-relevant difference bears on the anchor: anything but a change inside
// the entry of an engine known to be another.
bool bears_on_anchor(const ConfigDifference& difference, std::optional<size_t> anchor_entry);

}  // namespace vantorelle
