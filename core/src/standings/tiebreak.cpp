/*
 * Orders standings rows that are level on points. Rows start in score groups. Under an ordered
 * policy, each criterion in turn computes its columns over the groups still tied, splits them by
 * its key column and keeps its reported column for the output. ranked_rows then turns the final
 * groups and the applied columns into ranked rows.
 */
#include "standings/tiebreak.hpp"

#include <algorithm>

#include "standings/tiebreak_columns.hpp"

namespace vantorelle {
namespace {

// Sorts each group by the criterion's keys (a pairing number ascending, every other value
// descending; equal keys by index) and cuts it where the keys differ. Groups never merge and
// keep their order.
void split_groups(std::vector<TiedGroup>& groups, TieBreakCriterion criterion,
                  const std::vector<double>& keys) {
  // Pairing number is the only criterion where the lower value ranks first.
  bool ascending = criterion == TieBreakCriterion::TournamentPairingNumber;
  auto before = [&](size_t a, size_t b) {
    // Keys within the tolerance of scores_equal count as equal and fall back to participant index,
    // which keeps the order deterministic.
    if (scores_equal(keys[a], keys[b])) return a < b;
    return ascending ? keys[a] < keys[b] : keys[a] > keys[b];
  };
  std::vector<TiedGroup> split;
  split.reserve(groups.size());
  for (TiedGroup& group : groups) {
    std::ranges::stable_sort(group, before);
    for (size_t i = 0; i < group.size(); ++i) {
      // A new group starts at each input group's first member and wherever the key differs from
      // the current new group's first member. For example, descending keys 3, 3, 2.5 split into
      // two groups.
      if (i == 0 || !scores_equal(keys[group[i]], keys[split.back().front()])) {
        split.emplace_back();
      }
      split.back().push_back(group[i]);
    }
  }
  groups = std::move(split);
}

}  // namespace

std::vector<StandingRow> compute_tally_tie_breaks(std::span<const StandingRow> rows,
                                                  const GameTally& games,
                                                  std::span<const ByeRecord> byes,
                                                  const TieBreakPolicy& policy, uint32_t rounds,
                                                  FormatKind format) {
  std::vector<TiedGroup> groups = score_groups(rows);
  std::vector<CriterionColumn> applied;
  if (policy.mode == TieBreakMode::Ordered) {
    TieBreakInputs inputs{rows, games, byes, rounds, format == FormatKind::Swiss};
    for (TieBreakCriterion criterion : policy.criteria) {
      // Receives the current groups, which only direct encounter uses.
      CriterionColumns columns = criterion_columns(criterion, inputs, groups);
      split_groups(groups, criterion, columns.keys);
      applied.push_back({criterion, std::move(columns.reported)});
    }
  }
  return ranked_rows(rows, groups, applied);
}

std::vector<StandingRow> compute_tie_breaks(std::span<const StandingRow> rows,
                                            std::span<const ScoredGame> games,
                                            std::span<const ByeRecord> byes,
                                            const TieBreakPolicy& policy, uint32_t rounds,
                                            FormatKind format) {
  // Tallies the games for as many participants as there are rows, then ranks from that tally.
  return compute_tally_tie_breaks(rows, tally_games(rows.size(), games), byes, policy, rounds,
                                  format);
}

}  // namespace vantorelle
