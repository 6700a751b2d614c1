// Reading a parsed command line into the command that runs: the subcommand must be one of the
// tree's, and every argument that always holds a value (required, defaulted) must hold one.
//
// The parser already refuses lines that miss a required argument and fills in defaults, so these
// checks fail only when the declarations and the parser disagree; they are kept all the same, so
// such a disagreement is a usage error and not a command run with a value missing.
#pragma once

#include <expected>
#include <string>

#include "arg_parser.hpp"

namespace vantorelle {

// The matches unchanged, or the usage error's message: "a subcommand is required but one was not
// provided", "the subcommand '{}' wasn't recognized", or "the following required argument was
// not provided: {id}" for the first missing one in declaration order.
std::expected<cli::ArgMatches, std::string> cli_from_arg_matches(const cli::RootSpec& root,
                                                                 cli::ArgMatches matches);

}  // namespace vantorelle
