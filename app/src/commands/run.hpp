// The `run` subcommand: load a specification, apply the command-line overrides, gate it through
// the preflight, claim the output directory and play the tournament into its event log.
#pragma once

#include "arg_parser.hpp"
#include "config/tournament_config.hpp"
#include "error_chain.hpp"

namespace vantorelle {

cli::CommandSpec run_command_spec();
AppResult<void> run_run(const cli::ArgMatches& matches);

// Runs a loaded specification behind the preflight gate into its output directory; `fresh`
// archives an unfinished log instead of refusing it.
AppResult<void> run_command(TournamentConfig config, bool fresh);

}  // namespace vantorelle
