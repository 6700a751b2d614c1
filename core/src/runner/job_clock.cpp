/*
 * Scales an engine's time control for the stage of a knockout game, decides which tournaments play
 * armageddon, and words the warning for a resumed knockout whose log lacks the armageddon shares.
 */
#include "runner/job_clock.hpp"

#include <fmt/format.h>

#include "clock/time_control.hpp"

namespace vantorelle {
namespace {

// What the versions that did not log the armageddon shares gave the game's sides: White, who
// must win, already had the larger share.
constexpr ArmageddonClock kEarlierArmageddonClock{.white = 0.6, .black = 0.25};

// The factor for a kind and side: 0.25 in a second tie-break match, the side's share in
// armageddon, and 1.0 otherwise; for example, Black in armageddon with the default shares gets
// 0.25.
double stage_time_factor(JobKind kind, Color side, const ArmageddonClock& armageddon) {
  switch (kind) {
    case JobKind::SecondTieBreakMatch:
      return 0.25;
    case JobKind::Armageddon:
      return side == Color::White ? armageddon.white : armageddon.black;
    case JobKind::FirstTieBreakMatch:
    case JobKind::Regular:
      break;
  }
  return 1.0;
}

}  // namespace

EngineProfile profile_for_job(const EngineProfile& profile, JobKind kind, Color side,
                              const ArmageddonClock& armageddon) {
  EngineProfile copy = profile;
  // Only a regular game skips the scaling; a first tie-break match still goes through
  // scale_time_control, with the factor 1.0.
  if (kind != JobKind::Regular) {
    copy.tc = scale_time_control(profile.tc, stage_time_factor(kind, side, armageddon));
  }
  return copy;
}

bool plays_armageddon(const TournamentConfig& config) {
  return config.format == FormatKind::Knockout && config.pairing_rule != PairingRule::Cutechess;
}

std::string unlogged_armageddon_clock_warning(const ArmageddonClock& used) {
  // Shares equal to the earlier versions' are called "the same" rather than printed twice; other
  // shares are printed with fmt's default formatting of a double.
  const std::string from_here = used == kEarlierArmageddonClock
                                    ? std::string("the same")
                                    : fmt::format("White {} and Black {}", used.white, used.black);
  return fmt::format(
      "warning: this knockout's log does not say what share of their time controls its armageddon "
      "games give each side (it was started by an earlier version, which gave White {} and Black "
      "{}); its armageddon games from here on give {}\n",
      kEarlierArmageddonClock.white, kEarlierArmageddonClock.black, from_here);
}

}  // namespace vantorelle
