// Starting a tournament from its specification: the preflight gate, the claim and preparation of
// its output directory (an unfinished log stays in the way unless the start is fresh), the
// recorded config.toml, then play with console progress.
#pragma once

#include <string>
#include <string_view>

#include "config/tournament_config.hpp"
#include "error_chain.hpp"
#include "execution/run_directory.hpp"
#include "log/output_dir.hpp"

namespace vantorelle {

// Gates `config` through the preflight, claims and prepares its output directory (an unfinished
// log refused or archived as `unfinished` says), records config.toml and plays the tournament with
// console progress.
AppResult<void> run_command(TournamentConfig config, UnfinishedLog unfinished);

// The same without --fresh, for a line that cannot take it: `start_over` tells how to start over
// when an unfinished log is in the way, and `refuse` tells the preflight's blocking findings in
// the line's terms. Gives the run's stop cause.
AppResult<std::string> run_command_to_stop(TournamentConfig config, std::string_view start_over,
                                           const PreflightRefusal& refuse);

}  // namespace vantorelle
