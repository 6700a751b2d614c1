#include "commands/pending.hpp"

#include <fmt/format.h>

namespace vantorelle {
namespace {

using cli::ArgSpec;
using cli::ValueType;

// A required option naming a file or directory.
ArgSpec path_option(std::string_view id, std::string_view long_name, std::string_view value_name,
                    std::string_view help) {
  return {.id = id,
          .long_name = long_name,
          .value_name = value_name,
          .help = help,
          .type = ValueType::Path,
          .required = true};
}

}  // namespace

cli::CommandSpec worker_command_spec() {
  return {"worker",
          "Run one controller job from stdin and return one JSON response",
          {path_option("root", "root", "ROOT",
                       "Root directory under which this worker confines all job artifacts")}};
}

AppResult<void> run_not_built(const cli::ArgMatches& matches) {
  return std::unexpected(AppError(fmt::format(
      "the `{}` command is not built in this version of vantorelle", matches.subcommand())));
}

}  // namespace vantorelle
