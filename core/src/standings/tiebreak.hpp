// Tie-breaks: how standings order participants level on points.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "config/enums.hpp"
#include "config/tie_break_policy.hpp"
#include "scheduler/bye_record.hpp"
#include "standings/game_tally.hpp"
#include "standings/standings.hpp"

namespace vantorelle {

// The ranked standings. `rows` are in participant order (games and byes refer to them by
// index, and every index must be in range; the tally counts as many participants) and already hold
// all points, byes included. Rows are grouped by points; an `ordered` policy applies its criteria
// in turn, each one splitting the groups still tied; whatever stays tied shares its place. Every
// output row is a copy of its input row with rank, shared flag and one tie-break value per applied
// criterion. The result depends on the inputs alone: the same lists always give the same standings.
std::vector<StandingRow> compute_tally_tie_breaks(std::span<const StandingRow> rows,
                                                  const GameTally& games,
                                                  std::span<const ByeRecord> byes,
                                                  const TieBreakPolicy& policy, uint32_t rounds,
                                                  FormatKind format);

// The same from the games one by one (a record may stand for `count` alike games).
std::vector<StandingRow> compute_tie_breaks(std::span<const StandingRow> rows,
                                            std::span<const ScoredGame> games,
                                            std::span<const ByeRecord> byes,
                                            const TieBreakPolicy& policy, uint32_t rounds,
                                            FormatKind format);

}  // namespace vantorelle
