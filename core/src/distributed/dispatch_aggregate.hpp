// The first engine's results added up over the shards of a dispatch, with its score and an Elo
// estimate with a 95 % margin.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "standings/standings.hpp"

namespace vantorelle {

struct DispatchAggregate {
  std::string anchor;
  uint64_t games = 0;
  uint64_t wins = 0;
  uint64_t losses = 0;
  uint64_t draws = 0;
  double score = 0.5;
  double elo = 0.0;
  double elo_error = 0.0;
  uint64_t time_losses = 0;
  uint64_t crashes = 0;
  uint64_t illegal = 0;
};

// Adds the counts of the first row named exactly as the anchor; a list without one adds nothing.
void add_anchor_row(DispatchAggregate& aggregate, const std::vector<StandingRow>& standings);

// Score, Elo and margin from the counts added so far.
void finish_aggregate(DispatchAggregate& aggregate);

}  // namespace vantorelle
