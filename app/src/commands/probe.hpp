// The probe subcommand: start an engine, print its name, protocol and options.
#pragma once

#include "arg_parser.hpp"
#include "error_chain.hpp"

namespace vantorelle {

cli::CommandSpec probe_command_spec();
AppResult<void> run_probe(const cli::ArgMatches& matches);

}  // namespace vantorelle
