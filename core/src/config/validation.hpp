// Validation of an engine tournament: the meaning of a specification that reading accepted.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "config/engine_profile.hpp"
#include "config/tournament_config.hpp"
#include "error.hpp"

namespace vantorelle {

// The profile of every `engine` entry, in order, or the first failure as a Config error. Checks,
// in this order: engine mode; at least two engines (a scheduled tournament may have fewer); each
// entry's resolution; event and site names; `games` and `maxmoves` of at least 1; the tie-break
// policy; the rules of the format (SPRT only in a match of two
// engines, the Swiss settings and its number of repeat-free rounds, gauntlet seeds, the pairings
// file of a scheduled tournament); concurrency; the resource limits against every engine's
// demand. A pure function of the tournament specification: no file is read, no process started.
Result<std::vector<EngineProfile>> validate_engine_tournament(const TournamentConfig& spec);

// A failure of the validation with the key it concerns, written as in the specification:
// "concurrency", "sprt.alpha", "engine" (the number of entries) or "engine[1]" (one entry,
// counted from 0). For a caller that names the key in words of its own.
struct ConfigFault {
  std::string key;
  CoreError error;
};

// validate_engine_tournament, with the key of its failure.
std::expected<std::vector<EngineProfile>, ConfigFault> check_engine_tournament(
    const TournamentConfig& spec);

}  // namespace vantorelle
