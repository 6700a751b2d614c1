#include "standings/tiebreak_columns.hpp"

#include <algorithm>

#include "standings/direct_encounter.hpp"

namespace vantorelle {
namespace {

struct BuchholzEntry {
  double value = 0.0;
  bool forfeited = false;  // an unplayed Swiss game the participant lost
};

using Column = std::vector<double>;

// How many games a record stands for, as a factor.
double times(const ScoredGame& g) {
  return static_cast<double>(g.count);
}

// Unplayed games and byes count as draws, so a forfeit neither inflates nor deflates what the
// participant's opponents get from having met it.
Column adjusted_points(const TieBreakInputs& in) {
  Column adjusted(in.rows.size());
  for (size_t i = 0; i < in.rows.size(); ++i) adjusted[i] = in.rows[i].points;
  for (const ScoredGame& g : in.games) {
    if (!g.unplayed) continue;
    adjusted[g.white] += (0.5 - g.white_points) * times(g);
    adjusted[g.black] += (0.5 - g.black_points) * times(g);
  }
  for (const ByeRecord& bye : in.byes) adjusted[bye.participant] += 0.5 - bye.points;
  return adjusted;
}

double half_rounds(const TieBreakInputs& in) {
  return in.rounds * 0.5;
}

// What meeting the opponent is worth: its adjusted points, except that a Swiss participant
// gains no more from a game that was not played than its own points.
double opponent_value(const TieBreakInputs& in, const Column& adjusted, const ScoredGame& g,
                      uint64_t self, uint64_t opponent) {
  if (in.swiss && g.unplayed) return std::min(in.rows[self].points, adjusted[opponent]);
  return adjusted[opponent];
}

double bye_value(const TieBreakInputs& in, const ByeRecord& bye) {
  return std::min(in.rows[bye.participant].points, half_rounds(in));
}

std::vector<std::vector<BuchholzEntry>> buchholz_entries(const TieBreakInputs& in) {
  Column adjusted = adjusted_points(in);
  std::vector<std::vector<BuchholzEntry>> entries(in.rows.size());
  for (const ScoredGame& g : in.games) {
    bool forfeit_game = in.swiss && g.unplayed;
    const BuchholzEntry white{opponent_value(in, adjusted, g, g.white, g.black),
                              forfeit_game && g.black_points > g.white_points + kScoreTolerance};
    const BuchholzEntry black{opponent_value(in, adjusted, g, g.black, g.white),
                              forfeit_game && g.white_points > g.black_points + kScoreTolerance};
    entries[g.white].insert(entries[g.white].end(), g.count, white);
    entries[g.black].insert(entries[g.black].end(), g.count, black);
  }
  for (const ByeRecord& bye : in.byes) entries[bye.participant].push_back({bye_value(in, bye)});
  return entries;
}

// The entry the cut drops: in Swiss the lowest forfeited one when there is any, otherwise the
// lowest of all; the first of equal values.
size_t cut_entry(std::span<const BuchholzEntry> entries, bool swiss) {
  bool among_forfeits =
      swiss && std::ranges::any_of(entries, [](const BuchholzEntry& e) { return e.forfeited; });
  size_t cut = entries.size();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (among_forfeits && !entries[i].forfeited) continue;
    if (cut == entries.size() || entries[i].value < entries[cut].value) cut = i;
  }
  return cut;
}

double buchholz_sum(std::span<const BuchholzEntry> entries, TieBreakCriterion criterion,
                    bool swiss) {
  size_t skipped =
      criterion == TieBreakCriterion::BuchholzCut1 ? cut_entry(entries, swiss) : entries.size();
  double sum = -0.0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i != skipped) sum += entries[i].value;
  }
  return sum;
}

Column collect_buchholz_values(const std::vector<std::vector<BuchholzEntry>>& entries,
                               TieBreakCriterion criterion, bool swiss) {
  Column column;
  column.reserve(entries.size());
  for (const auto& list : entries) column.push_back(buchholz_sum(list, criterion, swiss));
  return column;
}

Column sonneborn_berger(const TieBreakInputs& in) {
  Column adjusted = adjusted_points(in);
  Column column(in.rows.size(), 0.0);
  for (const ScoredGame& g : in.games) {
    column[g.white] +=
        opponent_value(in, adjusted, g, g.white, g.black) * g.white_points * times(g);
    column[g.black] +=
        opponent_value(in, adjusted, g, g.black, g.white) * g.black_points * times(g);
  }
  for (const ByeRecord& bye : in.byes) column[bye.participant] += bye_value(in, bye) * bye.points;
  return column;
}

bool is_win(double points) {
  return scores_equal(points, 1.0);
}

Column wins(const TieBreakInputs& in) {
  Column column(in.rows.size(), 0.0);
  for (const ScoredGame& g : in.games) {
    if (is_win(g.white_points)) column[g.white] += times(g);
    if (is_win(g.black_points)) column[g.black] += times(g);
  }
  for (const ByeRecord& bye : in.byes) {
    if (is_win(bye.points)) column[bye.participant] += 1.0;
  }
  return column;
}

Column black_wins(const TieBreakInputs& in) {
  Column column(in.rows.size(), 0.0);
  for (const ScoredGame& g : in.games) {
    if (!g.unplayed && is_win(g.black_points)) column[g.black] += times(g);
  }
  return column;
}

// Points scored against the opponents that made at least half the most games' points.
Column koya(const TieBreakInputs& in) {
  uint64_t most_games = 0;
  for (const StandingRow& row : in.rows) most_games = std::max(most_games, row.games);
  double threshold = static_cast<double>(most_games) * 0.5;
  auto qualifies = [&](uint64_t i) { return in.rows[i].points + kScoreTolerance >= threshold; };
  Column column(in.rows.size(), 0.0);
  for (const ScoredGame& g : in.games) {
    if (qualifies(g.black)) column[g.white] += g.white_points * times(g);
    if (qualifies(g.white)) column[g.black] += g.black_points * times(g);
  }
  return column;
}

struct RoundPoints {
  uint32_t round = 0;
  double points = 0.0;
};

// The sum over rounds 1..last of the running total after each round. Rounds without results
// repeat the running total; they are counted by multiplying, so a huge configured round count
// costs nothing.
double progressive_score(std::vector<RoundPoints>& results, uint64_t last_round) {
  std::ranges::stable_sort(results, {}, &RoundPoints::round);
  double total = 0.0;
  double sum = 0.0;
  uint64_t counted = 0;  // rounds already summed
  for (size_t i = 0; i < results.size();) {
    uint32_t round = results[i].round;
    double in_round = 0.0;
    for (; i < results.size() && results[i].round == round; ++i) in_round += results[i].points;
    if (round == 0) continue;
    sum += total * static_cast<double>(round - 1 - counted);
    total += in_round;
    sum += total;
    counted = round;
  }
  return sum + total * static_cast<double>(last_round - counted);
}

Column progressive_scores(const TieBreakInputs& in) {
  uint64_t last_round = in.rounds;
  std::vector<std::vector<RoundPoints>> results(in.rows.size());
  for (const ScoredGame& g : in.games) {
    results[g.white].push_back({g.round, g.white_points * times(g)});
    results[g.black].push_back({g.round, g.black_points * times(g)});
    last_round = std::max<uint64_t>(last_round, g.round);
  }
  for (const ByeRecord& bye : in.byes) {
    results[bye.participant].push_back({bye.round, bye.points});
    last_round = std::max<uint64_t>(last_round, bye.round);
  }
  Column column;
  column.reserve(results.size());
  for (auto& list : results) column.push_back(progressive_score(list, last_round));
  return column;
}

Column pairing_numbers(const TieBreakInputs& in) {
  Column column(in.rows.size());
  for (size_t i = 0; i < column.size(); ++i) column[i] = static_cast<double>(i + 1);
  return column;
}

}  // namespace

CriterionColumns criterion_columns(TieBreakCriterion criterion, const TieBreakInputs& inputs,
                                   std::span<const TiedGroup> groups) {
  Column column;
  switch (criterion) {
    case TieBreakCriterion::DirectEncounter:
      return direct_encounter_columns(inputs, groups);
    case TieBreakCriterion::BuchholzCut1:
    case TieBreakCriterion::Buchholz:
      column = collect_buchholz_values(buchholz_entries(inputs), criterion, inputs.swiss);
      break;
    case TieBreakCriterion::SonnebornBerger:
      column = sonneborn_berger(inputs);
      break;
    case TieBreakCriterion::Wins:
      column = wins(inputs);
      break;
    case TieBreakCriterion::BlackWins:
      column = black_wins(inputs);
      break;
    case TieBreakCriterion::Koya:
      column = koya(inputs);
      break;
    case TieBreakCriterion::Progressive:
      column = progressive_scores(inputs);
      break;
    case TieBreakCriterion::TournamentPairingNumber:
      column = pairing_numbers(inputs);
      break;
  }
  return {column, column};
}

}  // namespace vantorelle
