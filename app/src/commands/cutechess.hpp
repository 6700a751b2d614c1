// The `cutechess` subcommand: a cutechess-cli command line, translated and run, or printed as TOML.
#pragma once

#include "arg_parser.hpp"
#include "error_chain.hpp"

namespace vantorelle {

cli::CommandSpec cutechess_command_spec();
AppResult<void> run_cutechess(const cli::ArgMatches& matches);

}  // namespace vantorelle
