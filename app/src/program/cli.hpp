// The program's main function: the command tree, parsing, dispatch to the subcommands and the
// exit status.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "arg_parser.hpp"

namespace vantorelle {

// The root command with every subcommand of the dispatch table, in its order.
cli::RootSpec build_cli_command();

// Runs the program with argv[1..] and returns the exit status: 0 on success (and after help or
// version), 1 after printing "Error: " and the cause chain, 2 for a usage error. Output that
// could not be written turns a success into 1.
int cli_main(std::span<const std::string> args);

// Runs `body` and returns its status. An exception that escapes it (a library call that ran out
// of memory, say) is printed as "Error: …" and gives 1, so the program never ends in an abort.
int exit_status_of(const std::function<int()>& body);

}  // namespace vantorelle
