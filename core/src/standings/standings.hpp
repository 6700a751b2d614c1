// Standings: one row per participant, the crosstable, the games as the standings see them, and
// the score groups and shared ranks the tie-break engine works with.
//
// The records are plain values; their JSON forms are in standings_json.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/enums.hpp"
#include "scheduler/decided_encounter.hpp"

namespace vantorelle {

// Two scores or tie-break values count as equal when they differ by at most this much.
inline constexpr double kScoreTolerance = 1e-9;

bool scores_equal(double a, double b);

struct TieBreakValue {
  TieBreakCriterion criterion = TieBreakCriterion::DirectEncounter;
  double value = 0.0;

  friend bool operator==(const TieBreakValue&, const TieBreakValue&) = default;
};

// The results of games decided without play (forfeits), from one participant's side. They are
// counted in the results beside them as well; these tell how much of those no game earned.
struct ForfeitCounts {
  uint64_t wins = 0;
  uint64_t losses = 0;
  uint64_t draws = 0;

  bool any() const { return wins + losses + draws != 0; }
  friend bool operator==(const ForfeitCounts&, const ForfeitCounts&) = default;
};

// The armageddon games drawn, from one participant's side. A draw there is Black's win, and it is
// counted so in the wins and losses beside these; these tell how many of those were draws.
struct ArmageddonDraws {
  uint64_t won = 0;   // with Black
  uint64_t lost = 0;  // with White

  bool any() const { return won + lost != 0; }
  friend bool operator==(const ArmageddonDraws&, const ArmageddonDraws&) = default;
};

struct StandingRow {
  uint32_t rank = 0;  // 1-based place; rows sharing a place have the same rank
  bool shared_rank = false;
  std::string name;
  double points = 0.0;  // byes included
  uint64_t games = 0;
  uint64_t wins = 0;
  uint64_t losses = 0;
  uint64_t draws = 0;
  uint64_t time_losses = 0;   // games lost or drawn on time with this participant at fault
  uint64_t crashes = 0;       // engine crashes and stalls at fault
  uint64_t illegal = 0;       // illegal moves and protocol violations at fault
  std::optional<double> elo{};  // the multi-player fit; only with more than two participants
  std::vector<TieBreakValue> tie_breaks{};
  ForfeitCounts forfeits{};
  ArmageddonDraws armageddon_draws{};

  friend bool operator==(const StandingRow&, const StandingRow&) = default;
};

// The results of participant `row` against participant `col`, from `row`'s side.
struct CrosstableCell {
  uint64_t row = 0;
  uint64_t col = 0;
  uint64_t wins = 0;
  uint64_t losses = 0;
  uint64_t draws = 0;
  double points = 0.0;
  ForfeitCounts forfeits{};
  ArmageddonDraws armageddon_draws{};

  friend bool operator==(const CrosstableCell&, const CrosstableCell&) = default;
};

// Cells exist only for ordered pairs that have met, sorted by row, then column. A knockout adds
// the encounters decided, in the order they were decided, indexing `names` like the cells.
struct Crosstable {
  std::vector<std::string> names;  // participant order; cells index this list
  std::vector<CrosstableCell> cells;
  std::vector<DecidedEncounter> decided{};

  friend bool operator==(const Crosstable&, const Crosstable&) = default;
};

// One recorded game as the standings see it, or `count` games alike in every other field.
struct ScoredGame {
  uint64_t white = 0;  // participant indexes
  uint64_t black = 0;
  double white_points = 0.0;
  double black_points = 0.0;
  uint32_t round = 0;  // from 1
  // Decided without play: no move was made and a side was at fault.
  bool unplayed = false;
  uint64_t count = 1;

  friend bool operator==(const ScoredGame&, const ScoredGame&) = default;
};

// Row indexes not yet told apart, in standings order.
using TiedGroup = std::vector<size_t>;

// Row indexes ordered by points, highest first (exactly equal points: lower index first), then
// cut into groups whose points equal those of the group's first member.
std::vector<TiedGroup> score_groups(std::span<const StandingRow> rows);

// One tie-break criterion's values, indexed by row.
struct CriterionColumn {
  TieBreakCriterion criterion = TieBreakCriterion::DirectEncounter;
  std::vector<double> values;
};

// Copies of the rows in group order. Every member of a group takes the place after all rows of
// the earlier groups (1, 2, 2, 4), shares it when the group has more than one member, and gets
// one tie-break value per column, in column order.
std::vector<StandingRow> ranked_rows(std::span<const StandingRow> rows,
                                     std::span<const TiedGroup> groups,
                                     std::span<const CriterionColumn> columns);

}  // namespace vantorelle
