// The compliance subcommand: take one engine through the UCI lifecycle, optionally run its own
// benchmark, print the report, and fail when the engine is not compliant.
#pragma once

#include "arg_parser.hpp"
#include "error_chain.hpp"

namespace vantorelle {

cli::CommandSpec compliance_command_spec();
AppResult<void> run_compliance_command(const cli::ArgMatches& matches);

}  // namespace vantorelle
