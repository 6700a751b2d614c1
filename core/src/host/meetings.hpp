// Which two participants of a run may meet in a game, as its format pairs them: any two, or in a
// gauntlet only a seed and a pool participant (and two seeds, where seeds meet). What the
// engines of the games in play hold at once depends on it: pool engines that never meet are
// never in play together.
#pragma once

#include <cstdint>

namespace vantorelle {

struct Meetings {
  std::uint64_t seeds = 0;  // the gauntlet's seeds, the first participants; 0: any two meet
  bool seeds_meet = false;  // with seeds: two seeds meet too

  // Whether participants `a` and `b` (distinct) may play each other.
  bool may_meet(std::uint64_t a, std::uint64_t b) const {
    if (seeds == 0) return true;
    const bool a_seed = a < seeds;
    const bool b_seed = b < seeds;
    return a_seed != b_seed || (a_seed && seeds_meet);
  }
};

}  // namespace vantorelle
