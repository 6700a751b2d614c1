// Swiss rounds as the pairing systems plan them ahead: who sits a round out, who meets whom with
// which colours, and a run of such rounds that finishes a tournament.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "color.hpp"

namespace vantorelle {

// A pair of a planned round, and the colour its first participant gets where colours count.
struct SwissPlannedPair {
  std::size_t first = 0;
  std::size_t second = 0;
  Color first_colour = Color::White;

  friend bool operator==(const SwissPlannedPair&, const SwissPlannedPair&) = default;
};

// A round: who sits it out, if anyone, and the pairs.
struct SwissRoundPlan {
  std::optional<std::size_t> bye{};
  std::vector<SwissPlannedPair> pairs{};

  friend bool operator==(const SwissRoundPlan&, const SwissRoundPlan&) = default;
};

// Rounds that follow one another from some field and finish the tournament: the proof that it
// can be finished. It holds fewer rounds than are left when, after them, every round has a
// pairing whatever the rounds before it were.
using SwissCompletionPlan = std::vector<SwissRoundPlan>;

}  // namespace vantorelle
