// What the `cutechess` and `fastchess` subcommands share: their arguments (the foreign command
// line, passed through as it stands, and --print-config) and their body.
#pragma once

#include "arg_parser.hpp"
#include "error_chain.hpp"
#include "foreign/dialect.hpp"

namespace vantorelle {

cli::CommandSpec compat_command_spec(CompatDialect dialect);
AppResult<void> run_compat_subcommand(CompatDialect dialect, const cli::ArgMatches& matches);

}  // namespace vantorelle
