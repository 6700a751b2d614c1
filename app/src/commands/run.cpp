#include "commands/run.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <tuple>

#include "config/enums.hpp"
#include "config/loader.hpp"
#include "console.hpp"
#include "execution/execute_tournament.hpp"
#include "execution/start_run.hpp"

namespace vantorelle {
namespace {

std::vector<cli::ArgSpec> run_command_args() {
  using cli::Takes;
  using cli::ValueType;
  return {
      {.id = "config",
       .value_name = "CONFIG",
       .help = "Path to the tournament TOML file",
       .type = ValueType::Path,
       .required = true},
      {.id = "games",
       .long_name = "games",
       .value_name = "GAMES",
       .help = "Override the number of games per encounter",
       .type = ValueType::U32},
      {.id = "concurrency",
       .long_name = "concurrency",
       .value_name = "CONCURRENCY",
       .help = "Override concurrency",
       .type = ValueType::U64},
      {.id = "max_threads",
       .long_name = "max-threads",
       .value_name = "N",
       .help = "Cap simultaneously admitted engine search threads",
       .type = ValueType::U32},
      {.id = "max_memory_mb",
       .long_name = "max-memory-mb",
       .value_name = "MIB",
       .help = "Cap declared live engine memory in MiB",
       .type = ValueType::U64},
      {.id = "affinity",
       .long_name = "affinity",
       .value_name = "MODE",
       .help = "CPU placement: off, compact, or spread"},
      {.id = "engine_priority",
       .long_name = "engine-priority",
       .value_name = "LEVEL",
       .help = "Engine process priority: idle, below-normal, normal, above-normal, or high"},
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
       .help = "Start over even if the output directory holds an unfinished tournament: its log "
               "is archived aside instead of resumed",
       .takes = Takes::Flag},
      {.id = "keep_logs",
       .long_name = "keep-logs",
       .value_name = "N",
       .help = "Keep only the newest N archived event logs in the output directory. Overrides "
               "`output.keep-logs`",
       .type = ValueType::U64},
  };
}

AppResult<void> apply_overrides(TournamentConfig& config, const cli::ArgMatches& matches) {
  // A count of 0 from the command line is answered here, naming the option: the specification's
  // check would name a key the user did not write.
  for (const auto& [id, option, meaning] :
       {std::tuple{"games", "--games", "games per encounter"},
        std::tuple{"concurrency", "--concurrency", "games at the same time"},
        std::tuple{"max_threads", "--max-threads", "engine threads at the same time"},
        std::tuple{"max_memory_mb", "--max-memory-mb", "MiB of engine memory"}}) {
    if (matches.number(id) == 0u) {
      return std::unexpected(
          AppError(fmt::format("{} 0: give at least 1 ({})", option, meaning)));
    }
  }
  if (auto games = matches.number("games")) config.games = static_cast<uint32_t>(*games);
  if (auto concurrency = matches.number("concurrency")) config.concurrency = *concurrency;
  if (auto threads = matches.number("max_threads")) {
    config.resources.max_threads = static_cast<uint32_t>(*threads);
  }
  if (auto memory = matches.number("max_memory_mb")) config.resources.max_memory_mb = *memory;
  if (auto text = matches.value("affinity")) {
    auto mode = enum_from_spelling<AffinityMode>(*text);
    if (!mode) {
      return std::unexpected(AppError(
          fmt::format("unknown affinity mode '{}' (want off, compact, or spread)", *text)));
    }
    config.resources.affinity = *mode;
  }
  if (auto text = matches.value("engine_priority")) {
    auto priority = enum_from_spelling<ProcessPriority>(*text);
    if (!priority) {
      return std::unexpected(AppError(fmt::format("unknown engine priority '{}'", *text)));
    }
    config.resources.priority = *priority;
  }
  if (auto keep = matches.number("keep_logs")) config.output.keep_logs = *keep;
  return {};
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
  if (auto address = matches.value("serve")) {
    return std::unexpected(AppError(fmt::format(
        "--serve {}: this program has no local API or web interface; follow a run on the console, "
        "or through the files of `output.live-pgn` and `output.jsonl`",
        *address)));
  }
  // First of all: a Ctrl-C however soon after the start pauses the tournament, with a word.
  RunControl control = listen_for_operator();
  const std::filesystem::path path = *matches.value("config");
  auto config = context_loading_path(load_tournament_config(path), path);
  if (!config) return std::unexpected(std::move(config.error()));
  if (auto applied = apply_overrides(*config, matches); !applied) return applied;
  return run_command(std::move(*config), std::move(control),
                     matches.flag("fresh") ? UnfinishedLog::Archive : UnfinishedLog::Refuse);
}

}  // namespace vantorelle
