/*
 * Declares and runs the `run` command: a required specification path, the shared overrides and the
 * options only `run` has. run_run refuses `--serve`, starts listening for Ctrl-C, loads the
 * specification and applies the overrides. It then passes the config to run_command with the
 * choice of what to do with an unfinished log.
 */
#include "commands/run.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <iterator>

#include "commands/spec_overrides.hpp"
#include "config/loader.hpp"
#include "console.hpp"
#include "execution/execute_tournament.hpp"
#include "execution/start_run.hpp"

namespace vantorelle {
namespace {

std::vector<cli::ArgSpec> run_command_args() {
  using cli::Takes;
  using cli::ValueType;
  // The positional comes first, so help lists it before the overrides and the run-only options.
  std::vector<cli::ArgSpec> args = {{.id = "config",
                                     .value_name = "CONFIG",
                                     .help = "Path to the tournament TOML file",
                                     .type = ValueType::Path,
                                     .required = true}};
  std::ranges::move(spec_override_args(), std::back_inserter(args));
  // `--keep-logs` is declared here rather than among the shared overrides, yet
  // apply_spec_overrides writes it into the config when it is given.
  std::ranges::move(
      std::vector<cli::ArgSpec>{
          {.id = "serve",
           .long_name = "serve",
           .value_name = "ADDR",
           .help = "Not available: this program has no local API or web interface"},
          {.id = "token",
           .long_name = "token",
           .value_name = "TOKEN",
           .help = "Bearer token required by the API when serving"},
          {.id = "fresh",
           .long_name = "fresh",
           .help =
               "Start over even if the output directory holds an unfinished tournament: its log "
               "is archived aside instead of resumed",
           .takes = Takes::Flag},
          {.id = "keep_logs",
           .long_name = "keep-logs",
           .value_name = "N",
           .help = "Keep only the newest N archived event logs in the output directory. Overrides "
                   "`output.keep-logs`",
           .type = ValueType::U64},
      },
      std::back_inserter(args));
  return args;
}

}  // namespace

cli::CommandSpec run_command_spec() {
  return {.name = "run",
          .about = "Run a tournament described by a TOML spec",
          .args = run_command_args(),
          .after_help =
              "Every key of the TOML spec, with its default, its meaning and an example per "
              "format, is listed in docs/specification-keys.md (installed as "
              "share/doc/vantorelle/specification-keys.md)."};
}

// `--serve` and `--token` are read so that a line written for a build with a web interface is
// answered, not refused as unknown; `--token` alone has no effect.
AppResult<void> run_run(const cli::ArgMatches& matches) {
  // Checked before the Ctrl-C listener starts and before anything is loaded, so the refusal
  // touches nothing; `--token` is never read.
  if (auto address = matches.value("serve")) {
    return std::unexpected(AppError(fmt::format(
        "--serve {}: this program has no local API or web interface; follow a run on the console, "
        "or through the files of `output.live-pgn` and `output.jsonl`",
        *address)));
  }
  // First of all: a Ctrl-C however soon after the start pauses the tournament, with a word.
  RunControl control = listen_for_operator();
  const std::filesystem::path path = *matches.value("config");
  // Loading errors gain the path as context. The overrides go onto the loaded config, so the
  // command line wins over the file.
  auto config = context_loading_path(load_tournament_config(path), path);
  if (!config) return std::unexpected(std::move(config.error()));
  if (auto applied = apply_spec_overrides(*config, matches); !applied) return applied;
  // `--fresh` archives an unfinished log aside; without it such a log is refused.
  return run_command(std::move(*config), std::move(control),
                     matches.flag("fresh") ? UnfinishedLog::Archive : UnfinishedLog::Refuse);
}

}  // namespace vantorelle
