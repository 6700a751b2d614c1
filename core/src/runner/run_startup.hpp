// What a run builds before its first batch: the schedule, the admission pool, the start events,
// the record of its engines, the tablebase and the participants' opening books.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "error.hpp"
#include "host/resident_engines.hpp"
#include "openings/polyglot.hpp"
#include "records/pgn_writer.hpp"
#include "runner/engine_identities.hpp"
#include "runner/resource_pool.hpp"
#include "runner/tournament.hpp"
#include "scheduler/scheduler.hpp"
#include "tablebase/tablebase.hpp"

namespace vantorelle {

// The configuration's `event`, or "Vantorelle tournament".
std::string tournament_name(const TournamentConfig& config);

struct RunSetup {
  Scheduler scheduler;
  std::shared_ptr<ResourcePool> pool;
  std::vector<std::shared_ptr<const PolyglotBook>> books;  // per participant, may be empty
  std::shared_ptr<const TablebaseHandle> tablebase;        // empty without a `tb` table
  std::shared_ptr<EngineIdentities> identities;            // adds to the published environment
  ResidentEngines resident;  // the bound on the engines the workers keep between games
};

// Builds the scheduler and the resource plan (a failure publishes nothing), publishes
// tournament_started and run_environment_captured, then loads the tablebase and the books (a
// failure there leaves the two events in the log).
Result<RunSetup> start_run(const Tournament& tournament);

// Display names in participant order.
std::vector<std::string> participant_names(const Tournament& tournament);

// The header context every PGN game of the run is written with; the side's score views are set
// per game, from the engines that played it.
PgnContext run_pgn_context(const TournamentConfig& config);

// Whether the PGN and EPD files take a finished game: all do, unless `pgn-crashes` is false and
// an engine crash lost the game.
bool record_files_take_game(const TournamentConfig& config, const GameResult& result);

}  // namespace vantorelle
