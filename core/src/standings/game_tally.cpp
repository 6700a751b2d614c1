/*
 * Folds scored games into a GameTally. add books each game twice, once from White's side and once
 * from Black's with the points swapped, so each ordered pair has its own encounter entry. add_side
 * weights every sum by the game's count. participants_ grows whenever an index reaches past its
 * current size.
 */
#include "standings/game_tally.hpp"

#include <algorithm>

namespace vantorelle {

void GameTally::add(const ScoredGame& game) {
  add_side(game.white, game.black, game.white_points, game.black_points, false, game);
  add_side(game.black, game.white, game.black_points, game.white_points, true, game);
  last_round_ = std::max(last_round_, game.round);
}

void GameTally::add_side(uint64_t self, uint64_t opponent, double points, double opponent_points,
                         bool as_black, const ScoredGame& game) {
  const auto count = static_cast<double>(game.count);
  EncounterTally& encounter = encounters_[{self, opponent}];
  if (game.unplayed) {
    encounter.unplayed += game.count;
    encounter.unplayed_points += points * count;
    // An unplayed game is counted as lost only when the opponent scored more by more than the
    // tolerance.
    if (opponent_points > points + kScoreTolerance) encounter.unplayed_lost += game.count;
  } else {
    encounter.played += game.count;
    encounter.played_points += points * count;
  }
  if (self >= participants_.size()) participants_.resize(self + 1);
  ParticipantTally& tally = participants_[self];
  if (scores_equal(points, 1.0)) {
    tally.wins += game.count;
    // Black wins are counted over the board only, while wins include games decided without play.
    if (as_black && !game.unplayed) tally.black_wins += game.count;
  }
  // Games of round 0 are left out of the progressive sums. For example, a point in round 3 adds 1
  // to round_points and 2 to round_lag.
  if (game.round != 0) {
    tally.round_points += points * count;
    tally.round_lag += points * count * static_cast<double>(game.round - 1);
  }
}

GameTally tally_games(size_t participants, std::span<const ScoredGame> games) {
  GameTally tally(participants);
  for (const ScoredGame& game : games) tally.add(game);
  return tally;
}

}  // namespace vantorelle
