// The direct-encounter tie-break: how the members of a tied group scored against each other.
#pragma once

#include <span>

#include "standings/tiebreak_columns.hpp"

namespace vantorelle {

// Inside each tied group: when every pair of members has met, each member's average scores
// against the others, summed. Otherwise members are taken out one by one while one of them
// stays ahead of every other whatever their missing encounters bring; such a leader is keyed by
// the number of members left when it was found, so leaders sort first in the order found.
// Members that cannot be told apart this way, and members alone in their group, get 0. In Swiss,
// games that were not played are not encounters.
CriterionColumns direct_encounter_columns(const TieBreakInputs& inputs,
                                          std::span<const TiedGroup> groups);

}  // namespace vantorelle
