// Validation of a human-player Swiss tournament.
#pragma once

#include <vector>

#include "config/config_fault.hpp"
#include "config/human_player.hpp"
#include "config/tournament_config.hpp"
#include "error.hpp"

namespace vantorelle {

// Copies of the `player` entries in seeding order, or the first failure as a Config error.
// Checks, in this order: human mode; the tie-break policy; format swiss; FIDE Dutch pairing and
// its settings; at least two players; then player by player a non-blank id and name, a unique id
// (as written), a unique FIDE id and a three-letter federation.
Result<std::vector<HumanPlayerConfig>> validate_human_tournament(const TournamentConfig& spec);

// validate_human_tournament, its failure with the key it concerns ("format", "player[2].id") and
// what to write.
Keyed<std::vector<HumanPlayerConfig>> check_human_tournament(const TournamentConfig& spec);

}  // namespace vantorelle
