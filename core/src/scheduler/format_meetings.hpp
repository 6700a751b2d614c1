// Which participants a format pairs, as its schedule will: a gauntlet's seeds play only its pool,
// and each other under fastchess's pairing rule; the other formats may pair any two.
#pragma once

#include "config/tournament_config.hpp"
#include "host/meetings.hpp"

namespace vantorelle {

// The seeds as the gauntlet schedules them (a configured 0 counting as 1).
Meetings format_meetings(const TournamentConfig& config);

}  // namespace vantorelle
