// Counting one game's result for one participant.
#pragma once

#include "color.hpp"
#include "records/game_result.hpp"

namespace vantorelle {

// Adds the game to the wins, losses or draws of `counters` (anything with those three counts: a
// standings row, a crosstable cell, a match tally) of the participant that played `side`. An
// unterminated game counts for nothing.
template <typename Counters>
void count_result(Counters& counters, GameOutcome outcome, Color side) {
  const bool as_white = side == Color::White;
  switch (outcome) {
    case GameOutcome::WhiteWins:
      ++(as_white ? counters.wins : counters.losses);
      break;
    case GameOutcome::BlackWins:
      ++(as_white ? counters.losses : counters.wins);
      break;
    case GameOutcome::Draw:
      ++counters.draws;
      break;
    case GameOutcome::Unterminated:
      break;
  }
}

}  // namespace vantorelle
