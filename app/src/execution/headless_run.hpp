// The headless run: automation (SPSA iterations, git revision tests, the distributed worker) plays
// one specification into its output directory and gets the outcome back as a value. The same
// gate, lock, preparation and config.toml as `run`, then the tournament with only the event log
// attached: no console, no live outputs, no Ctrl-C handler of its own (a caller that listens for
// the operator hands over the control its handler stops), and nothing printed but the preflight's
// warnings and that of engines below normal priority (on standard error, before the games).
#pragma once

#include <filesystem>
#include <functional>

#include "config/tournament_config.hpp"
#include "error_chain.hpp"
#include "execution/run_directory.hpp"
#include "log/output_dir.hpp"
#include "log/output_lock.hpp"
#include "preflight_text.hpp"
#include "run_control/control.hpp"
#include "runner/tournament_finish.hpp"

namespace vantorelle {

// A step of the caller's own, taken once the output directory is locked and prepared and before
// config.toml is written; its failure ends the run with that error.
using ClaimedDirStep = std::function<AppResult<void>(const std::filesystem::path& dir)>;

// Plays `config` into its output directory (`output.dir`, else "vantorelle-out"). An unfinished
// log there is refused or archived as `unfinished` says; a finished one is archived silently.
// Returns the outcome whatever its stop cause; fails on a blocking preflight finding, a directory
// that cannot be claimed, a run that fails, or a failure of the event store (the outcome is then
// discarded). The preflight's warnings are printed as `word` gives them. The run is controlled
// through `control`.
AppResult<TournamentOutcome> run_tournament_in_dir(TournamentConfig config,
                                                   UnfinishedLog unfinished,
                                                   const ClaimedDirStep& on_claimed = {},
                                                   const PreflightWarningWording& word = {},
                                                   RunControl control = new_run_control());

// The same after the gate, for a caller that has passed the preflight itself and holds the
// output directory's `lock`.
AppResult<TournamentOutcome> run_tournament_in_locked_dir(TournamentConfig config,
                                                          UnfinishedLog unfinished,
                                                          const OutputLock& lock,
                                                          const ClaimedDirStep& on_claimed = {},
                                                          RunControl control = new_run_control());

// Continues the unfinished tournament logged in the output directory whose `lock` the caller
// holds, along the path `resume` takes (resume_from_log) but headless: the logged games count and
// none is played again, and the records of logged games that the PGN and EPD files lack are
// written first. A log without a single record is emptied and the tournament played from its
// start. Fails as `resume` does on a finished log, one without a start, or a configuration that
// is not the log's; config.toml is left as it is.
AppResult<TournamentOutcome> resume_tournament_in_locked_dir(
    TournamentConfig config, const OutputLock& lock, RunControl control = new_run_control());

}  // namespace vantorelle
