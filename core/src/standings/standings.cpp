/*
 * Cuts the standings rows into score groups and builds ranked copies of them. score_groups yields
 * groups of original row indexes; ranked_rows walks those groups in order and takes tie-break
 * values from columns indexed by the same original row index.
 */
#include "standings/standings.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vantorelle {

bool scores_equal(double a, double b) {
  return std::abs(a - b) <= kScoreTolerance;
}

std::vector<TiedGroup> score_groups(std::span<const StandingRow> rows) {
  std::vector<size_t> order(rows.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // A stable sort keeps the lower row index first among exactly equal points.
  std::ranges::stable_sort(order,
                           [&](size_t a, size_t b) { return rows[a].points > rows[b].points; });
  std::vector<TiedGroup> groups;
  for (size_t index : order) {
    // Each row is compared with the group's first member, not with the previous row, so a group
    // spans at most the tolerance below its first score.
    if (groups.empty() || !scores_equal(rows[index].points, rows[groups.back().front()].points)) {
      groups.emplace_back();
    }
    groups.back().push_back(index);
  }
  return groups;
}

std::vector<StandingRow> ranked_rows(std::span<const StandingRow> rows,
                                     std::span<const TiedGroup> groups,
                                     std::span<const CriterionColumn> columns) {
  std::vector<StandingRow> ranked;
  ranked.reserve(rows.size());
  for (const TiedGroup& group : groups) {
    // The rank is the number of rows already placed plus one: groups of sizes 1, 2 and 1 give
    // ranks 1, 2, 2 and 4.
    auto rank = static_cast<uint32_t>(ranked.size() + 1);
    for (size_t index : group) {
      StandingRow row = rows[index];
      row.rank = rank;
      row.shared_rank = group.size() > 1;
      // Any tie-break values the input row carried are dropped, so the row holds exactly one value
      // per column.
      row.tie_breaks.clear();
      for (const CriterionColumn& column : columns) {
        row.tie_breaks.push_back({column.criterion, column.values[index]});
      }
      ranked.push_back(std::move(row));
    }
  }
  return ranked;
}

}  // namespace vantorelle
