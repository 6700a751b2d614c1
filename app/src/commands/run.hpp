// The `run` subcommand: load a specification, apply the command-line overrides, gate it through
// the preflight, claim the output directory and play the tournament into its event log.
#pragma once

#include <string>
#include <string_view>

#include "arg_parser.hpp"
#include "config/tournament_config.hpp"
#include "error_chain.hpp"

namespace vantorelle {

cli::CommandSpec run_command_spec();
AppResult<void> run_run(const cli::ArgMatches& matches);

// Gates `config` through the preflight, claims and prepares its output directory (an unfinished
// log only with `fresh`), records config.toml and plays the tournament with console progress.
AppResult<void> run_command(TournamentConfig config, bool fresh);

// The same without --fresh, for a line that cannot take it: `start_over` tells how to start over
// when an unfinished log is in the way. Gives the run's stop cause.
AppResult<std::string> run_command_to_stop(TournamentConfig config, std::string_view start_over);

}  // namespace vantorelle
