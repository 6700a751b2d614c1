/*
 * Computes one value per standings row for each tie-break criterion from the rows, the tally's
 * per-pair encounters and per-participant totals, and the byes. Buchholz and Sonneborn-Berger both
 * weigh opponents by adjusted_points, which counts every unplayed game and bye as a draw. Buchholz
 * first gathers weighted entries per participant and then sums them, optionally dropping one.
 * Direct encounter is handed to direct_encounter_columns; every other criterion reports the same
 * values it sorts by.
 */
#include "standings/tiebreak_columns.hpp"

#include <algorithm>

#include "standings/direct_encounter.hpp"

namespace vantorelle {
namespace {

// One or more alike contributions to a participant's Buchholz. `count` lets a single entry stand
// for several games, and the cut removes one of them.
struct BuchholzEntry {
  double value = 0.0;
  bool forfeited = false;  // an unplayed Swiss game the participant lost
  uint64_t count = 1;      // alike entries
};

using Column = std::vector<double>;

// Unplayed games and byes count as draws, so a forfeit neither inflates nor deflates what the
// participant's opponents get from having met it.
Column adjusted_points(const TieBreakInputs& in) {
  Column adjusted(in.rows.size());
  for (size_t i = 0; i < in.rows.size(); ++i) adjusted[i] = in.rows[i].points;
  for (const auto& [pair, e] : in.games.encounters()) {
    // Only the encounter's first participant is adjusted. Two unplayed games that brought 2 points
    // add 0.5*2 - 2 = -1, so they count as 1 point.
    if (e.unplayed == 0) continue;
    adjusted[pair.first] += 0.5 * static_cast<double>(e.unplayed) - e.unplayed_points;
  }
  // A full-point bye subtracts 0.5; a half-point bye leaves the points unchanged.
  for (const ByeRecord& bye : in.byes) adjusted[bye.participant] += 0.5 - bye.points;
  return adjusted;
}

// For 9 rounds this is 4.5, the most a bye is worth to its own participant's Buchholz and
// Sonneborn-Berger.
double half_rounds(const TieBreakInputs& in) {
  return in.rounds * 0.5;
}

// What meeting the opponent is worth: its adjusted points, except that a Swiss participant
// gains no more from a game that was not played than its own points.
double opponent_value(const TieBreakInputs& in, const Column& adjusted, uint64_t self,
                      uint64_t opponent, bool unplayed) {
  // With 3 own points against an opponent at 5 adjusted, the unplayed game is worth 3.
  if (in.swiss && unplayed) return std::min(in.rows[self].points, adjusted[opponent]);
  return adjusted[opponent];
}

double bye_value(const TieBreakInputs& in, const ByeRecord& bye) {
  return std::min(in.rows[bye.participant].points, half_rounds(in));
}

std::vector<std::vector<BuchholzEntry>> buchholz_entries(const TieBreakInputs& in) {
  Column adjusted = adjusted_points(in);
  std::vector<std::vector<BuchholzEntry>> entries(in.rows.size());
  for (const auto& [pair, e] : in.games.encounters()) {
    const auto [self, opponent] = pair;
    std::vector<BuchholzEntry>& list = entries[self];
    // Played games always use the opponent's adjusted points; the Swiss cap applies only to
    // unplayed ones.
    if (e.played != 0) list.push_back({adjusted[opponent], false, e.played});
    if (e.unplayed == 0) continue;
    const double value = opponent_value(in, adjusted, self, opponent, true);
    // Outside Swiss no unplayed game is marked forfeited, so the cut falls on the lowest entry of
    // any kind.
    const uint64_t forfeited = in.swiss ? e.unplayed_lost : 0;
    if (forfeited != 0) list.push_back({value, true, forfeited});
    if (e.unplayed > forfeited) list.push_back({value, false, e.unplayed - forfeited});
  }
  // A bye gives one unforfeited entry, worth at most half the rounds.
  for (const ByeRecord& bye : in.byes) entries[bye.participant].push_back({bye_value(in, bye)});
  return entries;
}

// The entry the cut drops: in Swiss the lowest forfeited one when there is any, otherwise the
// lowest of all.
size_t cut_entry(std::span<const BuchholzEntry> entries, bool swiss) {
  bool among_forfeits =
      swiss && std::ranges::any_of(entries, [](const BuchholzEntry& e) { return e.forfeited; });
  size_t cut = entries.size();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (among_forfeits && !entries[i].forfeited) continue;
    // Strict less-than keeps the first of equal values. With no entries the result is
    // entries.size(), so nothing is cut.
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
    // The cut entry loses one of its alike games: count 3 keeps 2, and count 1 keeps none and adds
    // nothing.
    const uint64_t kept = entries[i].count - (i == skipped ? 1 : 0);
    if (kept != 0) sum += entries[i].value * static_cast<double>(kept);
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
  for (const auto& [pair, e] : in.games.encounters()) {
    const auto [self, opponent] = pair;
    // Each point scored is weighted by the opponent's adjusted points: 1.5 points over played
    // games against an opponent at 4 adds 6.
    if (e.played != 0) column[self] += adjusted[opponent] * e.played_points;
    if (e.unplayed != 0) {
      column[self] += opponent_value(in, adjusted, self, opponent, true) * e.unplayed_points;
    }
  }
  // A full-point bye adds its bye value; a zero-point bye adds nothing.
  for (const ByeRecord& bye : in.byes) column[bye.participant] += bye_value(in, bye) * bye.points;
  return column;
}

bool is_win(double points) {
  return scores_equal(points, 1.0);
}

Column wins(const TieBreakInputs& in) {
  Column column(in.rows.size(), 0.0);
  std::span<const ParticipantTally> tallies = in.games.participants();
  // Bounded by both sizes; rows without a tally entry keep 0.
  for (size_t i = 0; i < column.size() && i < tallies.size(); ++i) {
    column[i] = static_cast<double>(tallies[i].wins);
  }
  for (const ByeRecord& bye : in.byes) {
    // Only a full-point bye counts as a win; a half-point bye adds nothing.
    if (is_win(bye.points)) column[bye.participant] += 1.0;
  }
  return column;
}

Column black_wins(const TieBreakInputs& in) {
  // Byes add no black wins.
  Column column(in.rows.size(), 0.0);
  std::span<const ParticipantTally> tallies = in.games.participants();
  for (size_t i = 0; i < column.size() && i < tallies.size(); ++i) {
    column[i] = static_cast<double>(tallies[i].black_wins);
  }
  return column;
}

// Points scored against the opponents that made at least half the most games' points.
Column koya(const TieBreakInputs& in) {
  uint64_t most_games = 0;
  for (const StandingRow& row : in.rows) most_games = std::max(most_games, row.games);
  // With a most-played count of 10 games the threshold is 5. An opponent qualifies on its own
  // unadjusted points, within kScoreTolerance.
  double threshold = static_cast<double>(most_games) * 0.5;
  auto qualifies = [&](uint64_t i) { return in.rows[i].points + kScoreTolerance >= threshold; };
  Column column(in.rows.size(), 0.0);
  for (const auto& [pair, e] : in.games.encounters()) {
    // Both played and unplayed points against a qualifying opponent count.
    if (qualifies(pair.second)) column[pair.first] += e.played_points + e.unplayed_points;
  }
  return column;
}

// The sum over rounds 1..last of the running total after each round: each result counts once
// for its own round and once for every later one. Results of round 0 count for none.
Column progressive_scores(const TieBreakInputs& in) {
  // The last round is the latest of the configured rounds, the tally's last round and any bye's
  // round.
  uint64_t last_round = std::max(in.rounds, in.games.last_round());
  for (const ByeRecord& bye : in.byes) last_round = std::max<uint64_t>(last_round, bye.round);
  const auto rounds = static_cast<double>(last_round);
  Column column(in.rows.size(), 0.0);
  std::span<const ParticipantTally> tallies = in.games.participants();
  for (size_t i = 0; i < column.size() && i < tallies.size(); ++i) {
    column[i] = rounds * tallies[i].round_points - tallies[i].round_lag;
  }
  for (const ByeRecord& bye : in.byes) {
    if (bye.round == 0) continue;
    // A bye in round r counts last_round - r + 1 times: a full-point bye in round 3 of 5 adds 3.
    column[bye.participant] += bye.points * static_cast<double>(last_round - bye.round + 1);
  }
  return column;
}

Column pairing_numbers(const TieBreakInputs& in) {
  Column column(in.rows.size());
  // Rows are in participant order, so index i has pairing number i + 1.
  for (size_t i = 0; i < column.size(); ++i) column[i] = static_cast<double>(i + 1);
  return column;
}

}  // namespace

CriterionColumns criterion_columns(TieBreakCriterion criterion, const TieBreakInputs& inputs,
                                   std::span<const TiedGroup> groups) {
  Column column;
  switch (criterion) {
    case TieBreakCriterion::DirectEncounter:
      // Direct encounter builds its own reported and key columns from the current groups.
      return direct_encounter_columns(inputs, groups);
    case TieBreakCriterion::BuchholzCut1:
    case TieBreakCriterion::Buchholz:
      // Both Buchholz variants build the same entries; only the sum differs, by the cut.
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
  // For every criterion handled here, the reported and key columns hold the same values.
  return {column, column};
}

}  // namespace vantorelle
