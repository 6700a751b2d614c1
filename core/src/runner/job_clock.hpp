// The clocks of a knockout's tie-break games. A first tie-break match keeps the engines' own time
// controls, a second one plays at a quarter of them. In the armageddon game a draw is Black's
// win, so White, who must win, gets the larger share: 0.6 of its time control against Black's
// 0.25.
//
// A knockout keeps the shares it started with in its log, so that a resumed one plays each of its
// armageddon games alike, whichever version resumes it. Earlier versions kept none; they gave the
// same shares.
#pragma once

#include <string>

#include "color.hpp"
#include "config/engine_profile.hpp"
#include "config/tournament_config.hpp"
#include "scheduler/game_job.hpp"

namespace vantorelle {

// The shares of their time controls the two sides of an armageddon game play with.
struct ArmageddonClock {
  double white = 0.6;
  double black = 0.25;
  friend bool operator==(const ArmageddonClock&, const ArmageddonClock&) = default;
};

// `profile` with its time control scaled for the side `side` plays in a game of kind `kind`, an
// armageddon game by the shares of `armageddon`; a regular game's profile is returned unchanged.
EngineProfile profile_for_job(const EngineProfile& profile, JobKind kind, Color side,
                              const ArmageddonClock& armageddon = ArmageddonClock{});

// Whether the tournament of `config` may play armageddon games: a knockout of the bracket, not one
// by the cutechess pairing rule, which breaks ties with extra games.
bool plays_armageddon(const TournamentConfig& config);

// Said when a knockout whose log does not hold the armageddon shares it started with (a log of an
// earlier version) is continued with `used`: the shares earlier versions gave, and which its
// armageddon games get from here on. One line, ending with a line break.
std::string unlogged_armageddon_clock_warning(const ArmageddonClock& used);

}  // namespace vantorelle
