/*
 * Computes the direct-encounter tie-break column for every tied group. results_within_groups maps
 * each row to its group and position, then adds each tallied encounter between two members of the
 * same group into that group's GroupResults matrix. separate_group works on one group's matrix
 * alone. When every pair has met it gives each member its summed averages; otherwise it takes out
 * proven leaders one at a time. Both output columns start at 0, so singleton rows and members left
 * undecided read 0.
 */
#include "standings/direct_encounter.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace vantorelle {
namespace {

// Marks rows that are in no group of two or more; encounters touching such a row are skipped.
constexpr size_t kUntied = std::numeric_limits<size_t>::max();

// Results among the members of one group, by the members' positions in the group.
class GroupResults {
 public:
  // Square matrices stored row-major at a * size_ + b: in a group of 3, member 2 against member 0
  // is entry 6. A size of 0 allocates nothing.
  explicit GroupResults(size_t size) : size_(size), points_(size * size), met_(size * size) {}

  // `points_of_a` over all `games`.
  void add(size_t a, size_t b, double points_of_a, uint64_t games) {
    points_[a * size_ + b] += points_of_a;
    met_[a * size_ + b] += games;
  }
  bool met(size_t a, size_t b) const { return met_[a * size_ + b] != 0; }
  double average(size_t a, size_t b) const {
    // Callers check met(a, b) first, so the count is never 0 here. For example, 1.5 points over 2
    // games gives 0.75.
    return points_[a * size_ + b] / static_cast<double>(met_[a * size_ + b]);
  }

 private:
  size_t size_;
  std::vector<double> points_;
  std::vector<uint64_t> met_;
};

// Where each row stands among the tied groups of two or more members.
struct GroupPlace {
  size_t group = kUntied;
  size_t position = 0;
};

std::vector<GroupResults> results_within_groups(const TieBreakInputs& in,
                                                std::span<const TiedGroup> groups) {
  std::vector<GroupPlace> places(in.rows.size());
  std::vector<GroupResults> results;
  for (size_t g = 0; g < groups.size(); ++g) {
    // One entry per group keeps results indexed like groups; a singleton gets an empty matrix
    // because no encounter is ever added to it.
    results.emplace_back(groups[g].size() > 1 ? groups[g].size() : 0);
    if (groups[g].size() < 2) continue;
    for (size_t pos = 0; pos < groups[g].size(); ++pos) places[groups[g][pos]] = {g, pos};
  }
  for (const auto& [pair, e] : in.games.encounters()) {
    GroupPlace self = places[pair.first];
    GroupPlace opponent = places[pair.second];
    // Both sides must sit in the same group of two or more.
    if (self.group == kUntied || self.group != opponent.group) continue;
    // Outside Swiss, games decided without play count as encounters with their points; in Swiss
    // only played games do.
    const bool unplayed_count = !in.swiss;
    const uint64_t games = e.played + (unplayed_count ? e.unplayed : 0);
    // Skipping pairs with no counted games leaves met() false for them, so they count as missing
    // encounters.
    if (games == 0) continue;
    const double points = e.played_points + (unplayed_count ? e.unplayed_points : 0.0);
    results[self.group].add(self.position, opponent.position, points, games);
  }
  return results;
}

double sum_direct_encounter(std::span<const size_t> members, size_t p,
                            const GroupResults& results) {
  double sum = 0.0;
  for (size_t m : members) {
    if (m != p && results.met(p, m)) sum += results.average(p, m);
  }
  return sum;
}

size_t unmet_count(std::span<const size_t> members, size_t p, const GroupResults& results) {
  size_t unmet = 0;
  for (size_t m : members) {
    if (m != p && !results.met(p, m)) ++unmet;
  }
  return unmet;
}

// The first member (by place in the list) that stays ahead of every other member even if each
// of them won all its missing encounters; the list's size when there is none.
size_t proven_leader(std::span<const double> scores, std::span<const size_t> unmet) {
  for (size_t c = 0; c < scores.size(); ++c) {
    bool ahead = true;
    for (size_t m = 0; m < scores.size() && ahead; ++m) {
      // Each missing encounter is taken as worth at most 1 to m. For example, A beat B and C while
      // B and C never met: the scores are {2, 0, 0} and unmet is {0, 1, 1}. A leads because 2 > 0
      // + 1 for both. Among the remaining {B, C} with scores {0, 0}, 0 > 0 + 1 fails, so there is
      // no leader.
      ahead = m == c || scores[c] > scores[m] + static_cast<double>(unmet[m]) + kScoreTolerance;
    }
    if (ahead) return c;
  }
  return scores.size();
}

void separate_group(const TiedGroup& group, const GroupResults& results, CriterionColumns& out) {
  std::vector<size_t> members(group.size());
  for (size_t pos = 0; pos < members.size(); ++pos) members[pos] = pos;
  while (members.size() >= 2) {
    std::vector<double> scores;
    std::vector<size_t> unmet;
    for (size_t m : members) {
      scores.push_back(sum_direct_encounter(members, m, results));
      unmet.push_back(unmet_count(members, m, results));
    }
    // Scores and missing counts are recomputed each pass among the remaining members only. Once
    // none of them misses an encounter, the summed averages decide, and they serve both as key and
    // as reported value.
    if (std::ranges::all_of(unmet, [](size_t u) { return u == 0; })) {
      for (size_t i = 0; i < members.size(); ++i) {
        out.reported[group[members[i]]] = out.keys[group[members[i]]] = scores[i];
      }
      return;
    }
    size_t leader = proven_leader(scores, unmet);
    // No member can be proven ahead, so the remaining members keep their 0.
    if (leader == members.size()) return;
    size_t row = group[members[leader]];
    // The key is the number of members left, so in a group of 4 the first leader is keyed 4 and
    // the next 3. The reported column keeps the leader's actual sum.
    out.keys[row] = static_cast<double>(members.size());
    out.reported[row] = scores[leader];
    members.erase(members.begin() + static_cast<std::ptrdiff_t>(leader));
  }
}

}  // namespace

CriterionColumns direct_encounter_columns(const TieBreakInputs& inputs,
                                          std::span<const TiedGroup> groups) {
  // Both columns are zeroed for all rows, so rows never visited by separate_group read 0.
  CriterionColumns out{std::vector<double>(inputs.rows.size(), 0.0),
                       std::vector<double>(inputs.rows.size(), 0.0)};
  std::vector<GroupResults> results = results_within_groups(inputs, groups);
  for (size_t g = 0; g < groups.size(); ++g) {
    if (groups[g].size() > 1) separate_group(groups[g], results[g], out);
  }
  return out;
}

}  // namespace vantorelle
