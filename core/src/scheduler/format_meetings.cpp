/*
 * Gives a gauntlet's seed count, with a configured 0 taken as 1, and whether seeds meet each
 * other; every other format gets default meetings.
 */
#include "scheduler/format_meetings.hpp"

#include <algorithm>

namespace vantorelle {

Meetings format_meetings(const TournamentConfig& config) {
  if (config.format != FormatKind::Gauntlet) return {};
  return {.seeds = std::max<std::uint64_t>(config.seeds, 1),
          .seeds_meet = config.pairing_rule == PairingRule::Fastchess};
}

}  // namespace vantorelle
