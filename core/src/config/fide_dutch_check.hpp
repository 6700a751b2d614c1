// The tournament settings that FIDE Dutch pairing requires.
#pragma once

#include "config/tournament_config.hpp"
#include "error.hpp"

namespace vantorelle {

// One game per pairing without repeats, no reversed colours (the pairing assigns them) and byes
// worth one point; a `swiss-bye` that is not a number is refused too. Reads only `games`,
// `repeat`, `reverse` and `swiss-bye`.
Result<void> validate_fide_dutch_settings(const TournamentConfig& spec);

}  // namespace vantorelle
