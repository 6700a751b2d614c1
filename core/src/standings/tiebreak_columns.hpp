// The values of the tie-break criteria, one per standings row.
//
// Every criterion but direct encounter depends only on the rows, the tally of the games and the
// byes; direct encounter also depends on the groups still tied when it is applied.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "config/enums.hpp"
#include "scheduler/bye_record.hpp"
#include "standings/game_tally.hpp"
#include "standings/standings.hpp"

namespace vantorelle {

struct TieBreakInputs {
  std::span<const StandingRow> rows;
  const GameTally& games;
  std::span<const ByeRecord> byes;
  uint32_t rounds = 0;
  bool swiss = false;  // Swiss scores unplayed games apart in Buchholz, Sonneborn-Berger and DE
};

// One criterion's values: those reported in the standings and those that separate tied rows.
// They differ only for direct encounter, where a proven leader of a group that has not played
// out all its encounters is keyed by the group's size at the time it is found.
struct CriterionColumns {
  std::vector<double> reported;
  std::vector<double> keys;
};

// The criterion's columns over all rows; `groups` are the groups still tied when it is applied.
CriterionColumns criterion_columns(TieBreakCriterion criterion, const TieBreakInputs& inputs,
                                   std::span<const TiedGroup> groups);

}  // namespace vantorelle
