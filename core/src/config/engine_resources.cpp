/*
 * Works out an engine entry's thread and memory demand from its explicit resource keys, falling
 * back to its Threads and Hash options, which are read only as positive integers.
 */
#include "config/engine_resources.hpp"

#include <fmt/format.h>

#include <limits>

#include "util/number_reading.hpp"
#include "util/saturating.hpp"
#include "util/text.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

std::optional<uint64_t> parse_positive_u64(std::string_view text) {
  const std::optional<uint64_t> n = parse_u64_text(text);
  // Zero becomes nothing here, so callers never see a zero option; text that does not parse is
  // already nothing.
  if (n == 0) return std::nullopt;
  return n;
}

}  // namespace

std::optional<uint64_t> engine_option_u64(const std::map<std::string, OptionValue>& options,
                                          std::string_view name) {
  for (const auto& [key, value] : options) {
    // The map is walked in byte order, so the first case-insensitive match decides; if its value
    // does not parse, nothing is returned and later spellings of the name are never consulted.
    if (key.size() != name.size() || !equals_ignoring_ascii_case(key, name)) continue;
    return parse_positive_u64(trim_white_space(fmt_option_value(value)));
  }
  return std::nullopt;
}

Keyed<EngineResources> resolve_engine_resources(const EngineConfig& entry) {
  std::optional<uint64_t> option_threads = engine_option_u64(entry.option, "Threads");
  // A Threads option too large for 32 bits counts as absent, so the cast below is exact and the
  // default of 1 applies.
  if (option_threads && *option_threads > std::numeric_limits<uint32_t>::max()) {
    option_threads.reset();
  }
  EngineResources demand;
  demand.threads = entry.resource_threads.value_or(
      option_threads ? static_cast<uint32_t>(*option_threads) : uint32_t{1});
  // Only an explicit resource-threads of 0 gets here, because the option path never yields 0.
  if (demand.threads == 0) {
    return config_fault("resource-threads", "engine resource-threads must be at least 1",
                        "Write `resource-threads = 1` or more, or leave it out to take the "
                        "`Threads` option.");
  }
  // Threads = 8 with resource-threads = 4 fails and suggests 8; an equal or higher value passes.
  if (option_threads && demand.threads < *option_threads) {
    return config_fault("resource-threads",
                        fmt::format("resource-threads ({}) cannot be lower than option.Threads ({})",
                                    demand.threads, *option_threads),
                        fmt::format("Write `resource-threads = {}`, or leave it out.",
                                    *option_threads));
  }
  if (entry.resource_memory_mb) {
    if (*entry.resource_memory_mb == 0) {
      return config_fault("resource-memory-mb", "engine resource-memory-mb must be at least 1",
                          fmt::format("Write `resource-memory-mb` in MiB, or leave it out to take "
                                      "the `Hash` option plus {}.",
                                      engine_memory_beyond_hash_mb(demand.threads)));
    }
    demand.memory_mb = entry.resource_memory_mb;
  } else if (auto hash = engine_option_u64(entry.option, "Hash")) {
    // Hash 256 at 4 threads gives 256 + 116 + 21 × 3 = 435 MiB; the sum saturates rather than
    // wrapping.
    demand.memory_mb = saturating_add(*hash, engine_memory_beyond_hash_mb(demand.threads));
  }
  return demand;
}

}  // namespace vantorelle
