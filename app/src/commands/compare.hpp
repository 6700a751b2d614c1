// The compare subcommand: compare two run directories from one participant's point of view,
// print the report, and fail when the current run regressed.
#pragma once

#include "arg_parser.hpp"
#include "error_chain.hpp"

namespace vantorelle {

cli::CommandSpec compare_command_spec();
AppResult<void> run_compare(const cli::ArgMatches& matches);

}  // namespace vantorelle
