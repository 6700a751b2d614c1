/*
 * Rechecks parsed matches against the root's command list: the subcommand must be named and known,
 * and each single-valued argument that is required or defaulted must hold a value.
 */
#include "command_reading.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace vantorelle {

std::expected<cli::ArgMatches, std::string> cli_from_arg_matches(const cli::RootSpec& root,
                                                                 cli::ArgMatches matches) {
  if (matches.subcommand().empty()) {
    return std::unexpected("a subcommand is required but one was not provided");
  }
  auto command = std::ranges::find(root.commands, matches.subcommand(), &cli::CommandSpec::name);
  if (command == root.commands.end()) {
    return std::unexpected(
        fmt::format("the subcommand '{}' wasn't recognized", matches.subcommand()));
  }
  for (const cli::ArgSpec& arg : command->args) {
    bool list = arg.takes == cli::Takes::SeveralValues || arg.takes == cli::Takes::Trailing;
    // Lists and flags are skipped, since an absent flag reads as false and lists are not checked
    // here; a required SeveralValues positional is never reported by this loop.
    bool plain = !list && arg.takes != cli::Takes::Flag && (arg.required || arg.default_value);
    if (plain && !matches.value(arg.id)) {
      return std::unexpected(
          fmt::format("the following required argument was not provided: {}", arg.id));
    }
  }
  return matches;
}

}  // namespace vantorelle
