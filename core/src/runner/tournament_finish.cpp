/*
 * Turns a run's accumulated state into reported results: byes add to points and to the tie-break
 * record, snapshots are published on a game-count schedule, and the finish fits ratings, ranks the
 * standings and builds a sorted crosstable. finish_tournament wraps leave_tournament_open, adding
 * only the final stop cause and the published tournament_finished; both consume the state and
 * leave it empty.
 */
#include "runner/tournament_finish.hpp"

#include <algorithm>
#include <utility>

#include "standings/tiebreak.hpp"

namespace vantorelle {
namespace {

std::vector<StandingRow> ranked_standings(const TournamentState& state) {
  return compute_tally_tie_breaks(state.rows, state.game_tally, state.byes, state.tie_break_policy,
                                  state.rounds, state.format);
}

// Ratings are fitted only when more than two participants make them mean more than the score.
void fill_ratings(TournamentState& state) {
  if (state.participant_count <= 2) return;
  const std::vector<double> ratings = fit_multiplayer_elo(state.scores, state.games_between);
  // Only the rows the fit returned a rating for get one; any others keep the elo they had.
  const size_t count = std::min(state.rows.size(), ratings.size());
  for (size_t i = 0; i < count; ++i) state.rows[i].elo = ratings[i];
}

Crosstable final_crosstable(const TournamentState& state) {
  Crosstable crosstable;
  for (const StandingRow& row : state.rows) crosstable.names.push_back(row.name);
  for (const auto& [key, cell] : state.cells) crosstable.cells.push_back(cell);
  // The cells come out of a hash map in no fixed order; sorting by (row, column) gives the same
  // crosstable for the same games.
  std::ranges::sort(crosstable.cells, [](const CrosstableCell& a, const CrosstableCell& b) {
    return std::pair(a.row, a.col) < std::pair(b.row, b.col);
  });
  crosstable.decided = state.decided_encounters;
  return crosstable;
}

}  // namespace

void award_bye(TournamentState& state, const ByeRecord& bye, ByeEvent event) {
  if (bye.participant >= state.rows.size()) return;
  StandingRow& row = state.rows[bye.participant];
  row.points += bye.points;
  state.byes.push_back(bye);
  if (event == ByeEvent::Publish)
    state.bus->emit_event(ByeAwarded{bye.round, row.name, bye.points});
}

void publish_snapshot_if_due(const TournamentState& state) {
  const uint64_t games = state.games_recorded;
  // With a rating interval of 10 and an outcome interval of 4, the 8th, 10th and 12th games
  // publish and the 9th does not; an outcome interval of 0 is tested first so its modulo is never
  // taken.
  const bool outcome_due = state.outcome_interval != 0 && games % state.outcome_interval == 0;
  if (games % state.rating_interval != 0 && !outcome_due) return;
  state.bus->emit_event(StandingsSnapshot{ranked_standings(state)});
}

TournamentOutcome finish_tournament(TournamentState&& state) {
  if (state.stop_cause == kCompletedStopCause && state.sprt) state.stop_cause = "max-games";
  // The bus is copied out first because leave_tournament_open resets the state, which drops the
  // state's pointer to it.
  std::shared_ptr<EventBus> bus = state.bus;
  std::string cause = std::move(state.stop_cause);
  TournamentOutcome outcome = leave_tournament_open(std::move(state), std::move(cause));
  bus->emit_event(TournamentFinished{outcome.standings, outcome.stop_cause, outcome.crosstable});
  return outcome;
}

TournamentOutcome leave_tournament_open(TournamentState&& state, std::string stop_cause) {
  fill_ratings(state);
  TournamentOutcome outcome{.standings = ranked_standings(state),
                            .stop_cause = std::move(stop_cause),
                            .crosstable = final_crosstable(state),
                            .pentanomial = state.pentanomial,
                            .games = state.games_recorded};
  // Resetting leaves the moved-from state empty, so no totals survive into a later use of it.
  state = TournamentState{};
  return outcome;
}

}  // namespace vantorelle
