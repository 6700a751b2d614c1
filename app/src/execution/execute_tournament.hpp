// execute_tournament: the execution core that `run` and `resume` share. It prepares the
// tournament with what an earlier log carries over, under the control the caller's Ctrl-C handler
// acts on, starts the live consumers (console, JSON-lines mirror, kibitzers, live PGN) on
// subscriptions made before the event store is attached, runs the tournament, and takes
// everything down in a fixed order: consumers first, then the event-log writer. A store failure
// fails the command; any other stop cause than "completed" is printed as "stop cause: {}" on
// standard error and is no failure; after an operator's stop it is followed by how to resume the
// tournament.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "config/tournament_config.hpp"
#include "engine/protocol_signs.hpp"
#include "error_chain.hpp"
#include "host/hardware_profile.hpp"
#include "live/ctrl_c.hpp"
#include "log/output_lock.hpp"
#include "run_control/control.hpp"
#include "runner/tournament.hpp"
#include "runner/tournament_finish.hpp"

namespace vantorelle {

// A run control with the Ctrl-C handler acting on it. The caller listens before anything that
// takes a while (the preflight, reading a log), so that a press is never the default end of the
// process; a failure to install is a warning on standard error.
RunControl listen_for_operator();

// The same for a command that plays runs one after another, each under a control it takes from
// the result.
std::shared_ptr<SuccessiveRunsStop> listen_for_operator_between_runs();

// Plays the tournament into `dir`'s events.jsonl; `lock` is held by the caller until it returns.
// The run is controlled through `listened`, which the caller made with listen_for_operator. The
// console's totals start from the runner's totals of the carried games, and its warnings about an
// engine slow to start name `slow_start_option` as what gives it longer (with `slow_start_advice`
// in place of the advice to raise it, where given). The run records
// `hardware` as its host, the profile the caller's preflight found, or probes the host when it is
// absent. Gives the run's outcome.
AppResult<TournamentOutcome> execute_tournament_to_outcome(
    TournamentConfig config, CarriedOver carried, const std::filesystem::path& dir,
    const OutputLock& lock, RunControl listened, std::optional<HardwareProfile> hardware = {},
    std::string_view slow_start_option = kSlowStartKey, std::string_view slow_start_advice = {});

}  // namespace vantorelle
