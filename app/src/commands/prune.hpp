// The prune subcommand: delete or compress an output directory's archived event logs.
#pragma once

#include "arg_parser.hpp"
#include "error_chain.hpp"

namespace vantorelle {

cli::CommandSpec prune_command_spec();
AppResult<void> run_prune(const cli::ArgMatches& matches);

}  // namespace vantorelle
