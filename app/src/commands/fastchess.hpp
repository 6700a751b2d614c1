// The `fastchess` subcommand: a fastchess command line, translated and run, or printed as TOML.
#pragma once

#include "arg_parser.hpp"
#include "error_chain.hpp"

namespace vantorelle {

cli::CommandSpec fastchess_command_spec();
AppResult<void> run_fastchess(const cli::ArgMatches& matches);

}  // namespace vantorelle
