// The resource demand of one engine: the search threads it runs and the memory it declares,
// taken from its `resource-threads` and `resource-memory-mb` keys or its Threads and Hash options.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "config/config_fault.hpp"
#include "config/engine_config.hpp"

namespace vantorelle {

// Memory an engine takes beyond its hash table, in MiB.
inline constexpr uint64_t kEngineBaseMemoryMb = 64;

struct EngineResources {
  uint32_t threads = 1;                 // at least 1
  std::optional<uint64_t> memory_mb{};  // absent: unknown
  friend bool operator==(const EngineResources&, const EngineResources&) = default;
};

// The option whose name matches `name` ignoring ASCII case (the first such in byte order), read as
// a positive decimal integer after trimming white space ("+8" and " 8 " included). An option that
// is missing, zero or not such a number gives nothing.
std::optional<uint64_t> engine_option_u64(const std::map<std::string, OptionValue>& options,
                                          std::string_view name);

// The demand of an entry already laid over `each`. Threads: `resource-threads`, else a Threads
// option below 2^32, else 1. Memory in MiB: `resource-memory-mb`, else the Hash option plus 64 for
// the engine itself, else unknown. Config errors, under the key, for a zero key and for
// `resource-threads` below the Threads option.
Keyed<EngineResources> resolve_engine_resources(const EngineConfig& entry);

}  // namespace vantorelle
