/*
 * Declares the options that change a loaded specification's run settings and writes those that are
 * given into a TournamentConfig. Zero counts are refused first, before any field changes. Then
 * each present option overwrites its field, and the affinity and priority spellings are turned
 * into enums, an unknown one being refused.
 */
#include "commands/spec_overrides.hpp"

#include <fmt/format.h>

#include <tuple>

#include "config/enums.hpp"

namespace vantorelle {

// Only `--affinity` and `--engine-priority` take free text; the rest are parsed as numbers of the
// stated width.
std::vector<cli::ArgSpec> spec_override_args() {
  using cli::ValueType;
  return {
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
  };
}

AppResult<void> apply_spec_overrides(TournamentConfig& config, const cli::ArgMatches& matches) {
  // A count of 0 from the command line is answered here, naming the option: the specification's
  // check would name a key the user did not write.
  for (const auto& [id, option, meaning] :
       {std::tuple{"games", "--games", "games per encounter"},
        std::tuple{"concurrency", "--concurrency", "games at the same time"},
        std::tuple{"max_threads", "--max-threads", "engine threads at the same time"},
        std::tuple{"max_memory_mb", "--max-memory-mb", "MiB of engine memory"}}) {
    // number() gives an optional, and an absent option compares unequal to 0, so only an explicit
    // 0 is refused. For example, "--games 0" yields "--games 0: give at least 1 (games per
    // encounter)".
    if (matches.number(id) == 0u) {
      return std::unexpected(AppError(fmt::format("{} 0: give at least 1 ({})", option, meaning)));
    }
  }
  // Each present count replaces the configured one, with a cast where the config field is 32 bits
  // wide.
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
  // `--keep-logs` sits outside the zero check, so a 0 is written through. Only `run` declares it;
  // under other commands it is absent and nothing changes.
  if (auto keep = matches.number("keep_logs")) config.output.keep_logs = *keep;
  return {};
}

}  // namespace vantorelle
