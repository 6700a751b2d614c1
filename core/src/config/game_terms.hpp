// What the games of a tournament measure, told apart from how the tournament is run.
//
// A paused or interrupted tournament is continued from its config.toml, which its operator may
// have edited meanwhile. Some edits only change how the rest is run (concurrency, resources,
// outputs, timeouts, priorities) and are welcome; others change what the games measure (the time
// control, the number of games or rounds, the openings, an engine's options) and would mix two
// experiments in one result. The terms are the specification with the run-only keys left out,
// written as TOML text: kept in the event log when a tournament starts and compared key by key
// when it is continued.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/key_path.hpp"
#include "config/tournament_config.hpp"
#include "error.hpp"

namespace vantorelle {

// The TOML text of what `config`'s games measure. Fails only as writing config.toml does (a path
// that is not UTF-8).
Result<std::string> game_terms_text(const TournamentConfig& config);

// A key of the terms whose value differs between two texts.
struct ChangedTerm {
  KeyPath key;         // an entry of an array of tables by its index: "engine[1].tc"
  std::string before;  // the value as written, or "absent"
  std::string after;
  friend bool operator==(const ChangedTerm&, const ChangedTerm&) = default;
};

// The first key, in the order of `current` and then of `logged`, whose value is not the same in
// both texts of game_terms_text; nothing when they agree.
std::optional<ChangedTerm> first_changed_term(std::string_view logged, std::string_view current);

}  // namespace vantorelle
