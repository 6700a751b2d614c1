// The single-elimination bracket of a knockout: who is still in, which pairs are playing, and
// which pairs ended level and go on to a tie-break stage.
//
// Seeding is participant order: index 0 is the top seed. Each regular round gives byes to the top
// seeds so that the next round's field is a power of two, and pairs the rest first against last.
// A level pair plays a first and a second tie-break match and then one armageddon game, each
// stage of its own; the next regular round starts only when no tie is pending.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "scheduler/decided_encounter.hpp"
#include "scheduler/game_job.hpp"

namespace vantorelle {

struct KnockoutTie {
  ParticipantPair pair{};
  JobKind stage = JobKind::FirstTieBreakMatch;  // the stage the pair plays next

  friend bool operator==(const KnockoutTie&, const KnockoutTie&) = default;
};

struct KnockoutBracket {
  std::uint32_t round = 0;                       // current regular round; 0 before the first
  JobKind stage = JobKind::Regular;              // of the stage in flight
  std::vector<std::uint64_t> alive{};            // ascending
  std::vector<ParticipantPair> current_pairs{};  // of the stage in flight, in schedule order
  std::vector<std::uint64_t> bye_advancers{};    // advance from the current regular round unplayed
  std::vector<KnockoutTie> pending_ties{};
  std::map<ParticipantPair, double> points{};  // of each pair's lower-indexed side in the stage
  std::vector<DecidedEncounter> decided{};     // every pair decided and bye so far, in order

  friend bool operator==(const KnockoutBracket&, const KnockoutBracket&) = default;
};

// Counts results of the stage in flight.
void add_knockout_results(KnockoutBracket& bracket, std::span<const RoundResult> results);

// Decides every pair of the stage in flight from the results counted: the lower-indexed side
// advances above half the points of a `games`-game match (above 0.5 in armageddon), the other
// below it; a level pair goes to the next tie-break stage, except in armageddon, where the lower
// index wins. Each pair decided is added to `decided`, with the stage that settled it.
void settle_knockout_batch(KnockoutBracket& bracket, std::uint32_t games);

// The pending ties as the pairs of the next stage, all of one kind, which becomes the bracket's.
std::vector<ParticipantPair> start_tie_breaks(KnockoutBracket& bracket);

// The pairs of the next regular round (lower index first, in seeding order), recorded as the
// stage in flight; empty when fewer than two participants are left. The round's byes go through
// at once, each added to `decided`.
std::vector<ParticipantPair> start_knockout_round(KnockoutBracket& bracket);

}  // namespace vantorelle
