// What becomes of a run's state besides recording games: byes, standings snapshots while the run
// goes on, and the finish that turns the state into the run's outcome.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "error.hpp"
#include "runner/tournament_state.hpp"
#include "scheduler/bye_record.hpp"
#include "standings/ratings.hpp"
#include "standings/standings.hpp"

namespace vantorelle {

// An engine that could not start for a game, and why.
struct EngineStartFailure {
  std::string engine;
  CoreError error;

  friend bool operator==(const EngineStartFailure&, const EngineStartFailure&) = default;
};

// What a finished run returns.
struct TournamentOutcome {
  std::vector<StandingRow> standings;  // ranked
  std::string stop_cause;
  Crosstable crosstable;
  Pentanomial pentanomial;
  uint64_t games = 0;  // recorded, games taken over from the log included
  // Set when the run stopped because an engine could not start: the start's error. Nothing final
  // is logged then, so the tournament goes on with `resume` once the engine starts.
  std::optional<EngineStartFailure> start_failure{};
  // The games the schedule holds, when its counts fix them; kept with a start failure only.
  std::optional<uint64_t> planned_games{};

  friend bool operator==(const TournamentOutcome&, const TournamentOutcome&) = default;
};

// Whether a bye's `bye_awarded` is still to be published, or the interrupted run of a resume
// published it already.
enum class ByeEvent { Publish, AlreadyLogged };

// Adds a bye's points and keeps the bye for the tie-breaks; publishes `bye_awarded` as `event`
// says. A participant index out of range is ignored.
void award_bye(TournamentState& state, const ByeRecord& bye, ByeEvent event);

// Publishes `standings_snapshot` when the games recorded so far are a multiple of the rating
// interval or of the outcome interval (`output.outcome-interval`), whose snapshots let the console
// print the score that often.
void publish_snapshot_if_due(const TournamentState& state);

// The final standings, crosstable and stop cause; publishes `tournament_finished`. A run with an
// SPRT whose schedule ran out before a decision ends with "max-games".
TournamentOutcome finish_tournament(TournamentState&& state);

// The standings, crosstable and `stop_cause` of a run that stops short of its end and stays open
// to `resume`: nothing is published.
TournamentOutcome leave_tournament_open(TournamentState&& state, std::string stop_cause);

}  // namespace vantorelle
