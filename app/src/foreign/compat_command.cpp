/*
 * Defines the `cutechess` and `fastchess` subcommands. One spec serves both dialects and differs
 * only in name and wording; it takes the trailing foreign arguments and --print-config.
 * run_compat_subcommand hands the collected arguments and the flag to run_compat_command.
 */
#include "foreign/compat_command.hpp"

#include "foreign/translate.hpp"

namespace vantorelle {

cli::CommandSpec compat_command_spec(CompatDialect dialect) {
  const bool cutechess = dialect == CompatDialect::Cutechess;
  return {
      .name = cutechess ? "cutechess" : "fastchess",
      .about = cutechess ? "Run a cutechess-cli command line. Accepts a documented subset and "
                           "refuses anything it cannot map exactly"
                         : "Run a fastchess command line. Accepts a documented subset and refuses "
                           "anything it cannot map exactly",
      .args = {{.id = "args",
                .value_name = "ARGS",
                .help = cutechess ? "cutechess-cli arguments, passed through verbatim"
                                  : "fastchess arguments, passed through verbatim",
                .takes = cli::Takes::Trailing},
               {.id = "print_config",
                .long_name = "print-config",
                .help = "Translate and print the equivalent TOML instead of running",
                .takes = cli::Takes::Flag}},
      // -h and --help belong to the foreign command line.
      .help_flag = false,
  };
}

AppResult<void> run_compat_subcommand(CompatDialect dialect, const cli::ArgMatches& matches) {
  // The "args" values keep their order on the line; the print_config flag chooses between printing
  // the translated TOML and running.
  return run_compat_command(dialect, matches.values("args"), matches.flag("print_config"));
}

}  // namespace vantorelle
