// The check of a specification's effective tie-break policy against its format.
#pragma once

#include "config/config_fault.hpp"
#include "config/tournament_config.hpp"
#include "error.hpp"

namespace vantorelle {

// The `tie-breaks` table, or the format's default when there is none: shared mode lists no
// criteria, no criterion appears twice, Buchholz is not used by the round robins and Koya only by
// them. Reads only `tie-breaks` and `format`.
Result<void> validate_tie_breaks(const TournamentConfig& spec);

// validate_tie_breaks, its failure under the key `tie-breaks` with what to write.
Keyed<void> check_tie_breaks(const TournamentConfig& spec);

}  // namespace vantorelle
