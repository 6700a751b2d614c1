/*
 * Implements the bracket steps a knockout stage calls in turn. Results are summed per pair into
 * `points`. Settling turns those points into advancers, `decided` entries and pending ties, and
 * clears both `points` and `current_pairs`. Then either the pending ties or a new regular round
 * become the current pairs. Each stage must therefore be settled before the next one starts.
 */
#include "scheduler/knockout_bracket.hpp"

#include <algorithm>
#include <bit>
#include <map>
#include <utility>

namespace vantorelle {
namespace {

// After the second tie-break match a level pair goes to Armageddon. Armageddon also maps to
// itself, but settling never leaves an armageddon pair level, because an even score there goes to
// the lower index.
JobKind next_stage(JobKind stage) {
  switch (stage) {
    case JobKind::Regular:
      return JobKind::FirstTieBreakMatch;
    case JobKind::FirstTieBreakMatch:
      return JobKind::SecondTieBreakMatch;
    case JobKind::SecondTieBreakMatch:
    case JobKind::Armageddon:
      break;
  }
  return JobKind::Armageddon;
}

DecidedBy decided_by(JobKind stage) {
  switch (stage) {
    case JobKind::FirstTieBreakMatch:
      return DecidedBy::FirstTieBreakMatch;
    case JobKind::SecondTieBreakMatch:
      return DecidedBy::SecondTieBreakMatch;
    case JobKind::Armageddon:
      return DecidedBy::Armageddon;
    case JobKind::Regular:
      break;
  }
  return DecidedBy::Games;
}

}  // namespace

// Points go to the pair's lower-indexed side whichever colour it had. For example, white 5 against
// black 2 with white_score 0.25 adds 0.75 to pair (2,5).
void add_knockout_results(KnockoutBracket& bracket, std::span<const RoundResult> results) {
  for (const RoundResult& result : results) {
    const bool white_lower = result.white < result.black;
    const ParticipantPair pair = std::minmax(result.white, result.black);
    bracket.points[pair] += white_lower ? result.white_score : 1.0 - result.white_score;
  }
}

void settle_knockout_batch(KnockoutBracket& bracket, std::uint32_t games) {
  const auto points = std::exchange(bracket.points, {});
  // A regular round starts from its byes. A tie-break stage starts from everyone already through,
  // because the previous settle left the tied pairs out of `alive`.
  std::vector<std::uint64_t> advancers =
      std::exchange(bracket.stage == JobKind::Regular ? bracket.bye_advancers : bracket.alive, {});
  const bool armageddon = bracket.stage == JobKind::Armageddon;
  const DecidedBy by = decided_by(bracket.stage);
  // With 2 games the threshold is 1.0: 1.5 sends the lower index through, 0.5 the higher, and 1.0
  // goes to the next tie-break stage.
  const double threshold = armageddon ? 0.5 : games * 0.5;
  std::vector<KnockoutTie> ties;
  for (const ParticipantPair& pair : bracket.current_pairs) {
    const auto found = points.find(pair);
    // A pair with no counted result scores 0 for its lower side.
    const double p = found == points.end() ? 0.0 : found->second;
    if (p > threshold || (p == threshold && armageddon)) {
      advancers.push_back(pair.first);
      bracket.decided.push_back({bracket.round, pair.first, pair.second, by});
    } else if (p < threshold) {
      advancers.push_back(pair.second);
      bracket.decided.push_back({bracket.round, pair.second, pair.first, by});
    } else {
      ties.push_back({pair, next_stage(bracket.stage)});
    }
  }
  // Sorting keeps `alive` ascending, which start_knockout_round relies on for seeding.
  std::sort(advancers.begin(), advancers.end());
  bracket.alive = std::move(advancers);
  bracket.current_pairs.clear();
  bracket.pending_ties = std::move(ties);
}

std::vector<ParticipantPair> start_tie_breaks(KnockoutBracket& bracket) {
  // Every pending tie carries next_stage of the same settled stage, so the front tie's stage
  // stands for all of them.
  bracket.stage = bracket.pending_ties.front().stage;
  for (const KnockoutTie& tie : std::exchange(bracket.pending_ties, {})) {
    bracket.current_pairs.push_back(tie.pair);
  }
  return bracket.current_pairs;
}

std::vector<ParticipantPair> start_knockout_round(KnockoutBracket& bracket) {
  bracket.stage = JobKind::Regular;
  const std::size_t field = bracket.alive.size();
  if (field < 2) return {};
  ++bracket.round;
  // For a field of 6, bit_ceil gives 8, so there are 2 byes. Seeds 0 and 1 advance, and the
  // remaining 4 pair first against last as (2,5),(3,4), leaving a next field of 4. A bye is
  // recorded with the participant on both sides.
  const std::size_t byes = std::bit_ceil(field) - field;
  const auto first_player = bracket.alive.begin() + static_cast<std::ptrdiff_t>(byes);
  bracket.bye_advancers.assign(bracket.alive.begin(), first_player);
  for (const std::uint64_t bye : bracket.bye_advancers) {
    bracket.decided.push_back({bracket.round, bye, bye, DecidedBy::Bye});
  }
  const std::vector<std::uint64_t> rest(first_player, bracket.alive.end());
  for (std::size_t j = 0; j < rest.size() / 2; ++j) {
    bracket.current_pairs.emplace_back(rest[j], rest[rest.size() - 1 - j]);
  }
  return bracket.current_pairs;
}

}  // namespace vantorelle
