// GameTally: what the tie-breaks need from the games of a tournament, in a size that grows with
// the participants and the pairs of them that met, never with the games played.
//
// Every tie-break is a sum over games of what a game is worth to each of its two participants,
// and that worth depends only on who met whom, whether the game was played, and (the progressive
// score) linearly on its round. So games add into one entry per ordered pair of participants and
// a few counts per participant, and the standings computed from the tally are those computed
// from the games one by one. Game points are whole or half points, so every sum is exact in
// whatever order the games came.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <vector>

#include "standings/standings.hpp"

namespace vantorelle {

// The games of one participant against one opponent, from the participant's side.
struct EncounterTally {
  uint64_t played = 0;
  double played_points = 0.0;
  uint64_t unplayed = 0;  // decided without play
  double unplayed_points = 0.0;
  uint64_t unplayed_lost = 0;  // of the unplayed games, those the opponent scored more in

  friend bool operator==(const EncounterTally&, const EncounterTally&) = default;
};

// What one participant's games add up to besides its encounters.
struct ParticipantTally {
  uint64_t wins = 0;        // full points, games decided without play included
  uint64_t black_wins = 0;  // full points with Black over the board
  // Over the games of rounds from 1: their points, and their points times (round - 1).
  double round_points = 0.0;
  double round_lag = 0.0;

  friend bool operator==(const ParticipantTally&, const ParticipantTally&) = default;
};

class GameTally {
 public:
  // (participant, opponent) -> their encounter.
  using Encounters = std::map<std::pair<uint64_t, uint64_t>, EncounterTally>;

  GameTally() = default;
  explicit GameTally(size_t participants) : participants_(participants) {}

  // Adds the `count` games `game` stands for.
  void add(const ScoredGame& game);

  const Encounters& encounters() const { return encounters_; }
  std::span<const ParticipantTally> participants() const { return participants_; }
  uint32_t last_round() const { return last_round_; }  // the highest round of a game; 0: none

  friend bool operator==(const GameTally&, const GameTally&) = default;

 private:
  void add_side(uint64_t self, uint64_t opponent, double points, double opponent_points,
                bool as_black, const ScoredGame& game);

  std::vector<ParticipantTally> participants_;
  Encounters encounters_;
  uint32_t last_round_ = 0;
};

// The tally of `games` for `participants` participants.
GameTally tally_games(size_t participants, std::span<const ScoredGame> games);

}  // namespace vantorelle
