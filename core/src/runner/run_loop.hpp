// run_tournament: plays a prepared tournament to its end on the caller's thread.
//
// The caller's thread alone asks the scheduler for games, records results and decides when the
// run ends. Each batch is handed to the game workers by its own feeder thread through a bounded
// job channel; outcomes come back on an unbounded channel and are awaited in 100 ms steps. The
// workers are joined on every path, so no engine process outlives the run.
#pragma once

#include "error.hpp"
#include "runner/tournament.hpp"
#include "runner/tournament_finish.hpp"

namespace vantorelle {

Result<TournamentOutcome> run_tournament(Tournament tournament);

}  // namespace vantorelle
