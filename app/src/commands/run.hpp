// The `run` subcommand: load a specification, apply the command-line overrides, gate it through
// the preflight, claim the output directory and play the tournament into its event log.
#pragma once

#include "arg_parser.hpp"
#include "error_chain.hpp"

namespace vantorelle {

cli::CommandSpec run_command_spec();
AppResult<void> run_run(const cli::ArgMatches& matches);

}  // namespace vantorelle
