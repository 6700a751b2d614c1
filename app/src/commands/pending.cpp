/*
 * Declares the `dispatch` command's arguments from three small helpers, and gives any command that
 * is not built a handler that refuses it by its subcommand name. Its help page therefore exists,
 * but running it fails.
 */
#include "commands/pending.hpp"

#include <fmt/format.h>

namespace vantorelle {
namespace {

using cli::ArgSpec;
using cli::Takes;
using cli::ValueType;

// A boolean switch that takes no value, with the same text as its id and its long option.
ArgSpec json_flag(std::string_view help) {
  return {.id = "json", .long_name = "json", .help = help, .takes = Takes::Flag};
}

// The required path positional shown as CONFIG; it has no long name, so it is given by position.
ArgSpec config_positional(std::string_view help) {
  return {.id = "config",
          .value_name = "CONFIG",
          .help = help,
          .type = ValueType::Path,
          .required = true};
}

ArgSpec text_option(std::string_view id, std::string_view long_name, std::string_view value_name,
                    std::string_view help, bool required) {
  return {.id = id,
          .long_name = long_name,
          .value_name = value_name,
          .help = help,
          .required = required};
}

}  // namespace

cli::CommandSpec dispatch_command_spec() {
  return {"dispatch",
          "Shard a fixed two-engine match across explicit worker commands",
          {config_positional("Tournament configuration to split"),
           {.id = "worker_specs",
            .long_name = "worker-spec",
            .value_name = "WORKER_SPECS",
            .help = "Worker TOML spec; repeat to use workers in parallel",
            .takes = Takes::SeveralValues,
            .type = ValueType::Path,
            .required = true},
           text_option("job", "job", "JOB", "Portable job prefix used by every shard", false),
           json_flag("Emit the stable versioned controller report as JSON")}};
}

// Always fails, whatever options matched.
AppResult<void> run_not_built(const cli::ArgMatches& matches) {
  return std::unexpected(AppError(fmt::format(
      "the `{}` command is not built in this version of vantorelle", matches.subcommand())));
}

}  // namespace vantorelle
