// The seeding order of the human players of a Swiss tournament.
#pragma once

#include "config/human_player.hpp"

namespace vantorelle {

// Whether `a` is seeded before `b`: higher rating first; then by title, GM, IM, WGM, FM, WIM, CM,
// WFM, WCM, untitled players last; then by the names in full Unicode lower case, byte by byte;
// then by id, byte by byte. Meant for a stable sort.
bool compare_human_players(const HumanPlayerConfig& a, const HumanPlayerConfig& b);

}  // namespace vantorelle
