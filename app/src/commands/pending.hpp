// Subcommands whose owners are not part of this build yet. They are declared in full, so the
// command tree and every help page are complete, and answer that they are not built. When an
// owner lands, its own file takes over the declaration and the dispatch entry.
#pragma once

#include "arg_parser.hpp"
#include "error_chain.hpp"

namespace vantorelle {

cli::CommandSpec dispatch_command_spec();

// "the `{name}` command is not built in this version of vantorelle"
AppResult<void> run_not_built(const cli::ArgMatches& matches);

}  // namespace vantorelle
