/*
 * Forwards the fastchess subcommand's specification and its run to the shared compatibility
 * command, with the dialect fixed to Fastchess.
 */
#include "commands/fastchess.hpp"

#include "foreign/compat_command.hpp"

namespace vantorelle {

cli::CommandSpec fastchess_command_spec() {
  return compat_command_spec(CompatDialect::Fastchess);
}

AppResult<void> run_fastchess(const cli::ArgMatches& matches) {
  return run_compat_subcommand(CompatDialect::Fastchess, matches);
}

}  // namespace vantorelle
