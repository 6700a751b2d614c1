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

// The outcome as the scores count it: in an armageddon game a draw is Black's win.
constexpr GameOutcome scored_outcome(GameOutcome outcome, bool armageddon) {
  return armageddon && outcome == GameOutcome::Draw ? GameOutcome::BlackWins : outcome;
}

// count_result of the scored outcome, for counters that also keep `armageddon_draws` (an
// ArmageddonDraws): an armageddon draw adds a win for Black and a loss for White, and is counted
// there as well, so that the counts add up to the points and still show the draw.
template <typename Counters>
void count_scored_result(Counters& counters, GameOutcome outcome, bool armageddon, Color side) {
  count_result(counters, scored_outcome(outcome, armageddon), side);
  if (!armageddon || outcome != GameOutcome::Draw) return;
  ++(side == Color::Black ? counters.armageddon_draws.won : counters.armageddon_draws.lost);
}

}  // namespace vantorelle
