// The command-line entry: parses the arguments and dispatches to the subcommands.
#pragma once

#include <span>
#include <string>

namespace vantorelle {

// Runs the program with argv[1..]; returns the process exit status.
int run_cli(std::span<const std::string> args);

}  // namespace vantorelle
