/*
 * Maps the `prune` options onto a PruneRequest and hands the directory to prune_archives. Each
 * line it reports is printed on standard output, and its failure becomes an application error
 * through backup_failure.
 */
#include "commands/prune.hpp"

#include <string>

#include "backup/prune.hpp"
#include "backup_failure.hpp"
#include "console.hpp"

namespace vantorelle {

cli::CommandSpec prune_command_spec() {
  return {"prune",
          "Compact an output directory's archived event logs",
          {{.id = "dir",
            .value_name = "DIR",
            .help = "The output directory to compact",
            .type = cli::ValueType::Path,
            .required = true},
           {.id = "keep",
            .long_name = "keep",
            .value_name = "N",
            .help = "Keep only the newest N archives; delete the rest",
            .type = cli::ValueType::U64},
           {.id = "gzip",
            .long_name = "gzip",
            .help = "gzip the archives that remain (roughly 7x on real logs)",
            .takes = cli::Takes::Flag},
           {.id = "dry_run",
            .long_name = "dry-run",
            .help = "List what would change without touching anything",
            .takes = cli::Takes::Flag}}};
}

AppResult<void> run_prune(const cli::ArgMatches& matches) {
  // The fields are in the order keep, gzip, dry run; an absent `--keep` stays an empty optional
  // rather than 0.
  PruneRequest request{matches.number("keep"), matches.flag("gzip"), matches.flag("dry_run")};
  auto pruned = prune_archives(*matches.value("dir"), request,
                               [](std::string_view line) { print_out(std::string(line) + "\n"); });
  if (!pruned) return std::unexpected(backup_failure(pruned.error()));
  return {};
}

}  // namespace vantorelle
