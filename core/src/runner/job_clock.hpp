// The clocks of a knockout's tie-break games. A first tie-break match keeps the engines' own time
// controls, a second one plays at a quarter of them. In the armageddon game a draw is Black's
// win, so White, who must win, gets the larger share: 0.6 of its time control against Black's
// 0.25.
#pragma once

#include "color.hpp"
#include "config/engine_profile.hpp"
#include "scheduler/game_job.hpp"

namespace vantorelle {

// `profile` with its time control scaled for the side `side` plays in a game of kind `kind`; a
// regular game's profile is returned unchanged.
EngineProfile profile_for_job(const EngineProfile& profile, JobKind kind, Color side);

}  // namespace vantorelle
