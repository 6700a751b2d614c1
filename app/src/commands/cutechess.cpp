/*
 * Both the spec and the run come from the shared compat command, with the Cutechess dialect.
 */
#include "commands/cutechess.hpp"

#include "foreign/compat_command.hpp"

namespace vantorelle {

cli::CommandSpec cutechess_command_spec() {
  return compat_command_spec(CompatDialect::Cutechess);
}

AppResult<void> run_cutechess(const cli::ArgMatches& matches) {
  return run_compat_subcommand(CompatDialect::Cutechess, matches);
}

}  // namespace vantorelle
