// Validation of an engine tournament: the meaning of a specification that reading accepted.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "config/config_fault.hpp"
#include "config/engine_profile.hpp"
#include "config/tournament_config.hpp"
#include "error.hpp"

namespace vantorelle {

// The profile of every `engine` entry, in order, or the first failure as a Config error. Checks,
// in this order: engine mode; at least two engines (a scheduled tournament may have fewer); each
// entry's resolution; event and site names; the values the keys' declarations refuse on their own
// (refuse_single_values, in declaration order); `[draw]`'s `movecount`; the tie-break policy; the
// rules of the format (SPRT only in a match of two engines, the Swiss settings and its number of
// repeat-free rounds, gauntlet seeds, the pairings file of a scheduled tournament); the resource
// limits against every engine's demand. A pure function of the tournament specification: no file is
// read, no process started.
Result<std::vector<EngineProfile>> validate_engine_tournament(const TournamentConfig& spec);

// validate_engine_tournament, its failure with the key it concerns and what to write: a key of
// the top level ("concurrency", "sprt.alpha"), "engine" (the number of entries), or a key of one
// entry as the user wrote it ("engine[1].tc", or "each.tc" when the entry takes it from `each`).
Keyed<std::vector<EngineProfile>> check_engine_tournament(const TournamentConfig& spec);

}  // namespace vantorelle
