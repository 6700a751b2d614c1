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

// Memory an engine takes beyond its hash table, in MiB, as measured of Stockfish (resident set
// after a search, at Hash 16 to 1024 and 1 to 32 threads): its code and network with one search
// thread, and each further thread's own tables. Smaller engines take less, so a memory cap that
// counts this holds.
inline constexpr uint64_t kEngineBaseMemoryMb = 116;
inline constexpr uint64_t kEngineThreadMemoryMb = 21;

// What an engine of `threads` search threads (0 counts as 1) takes beyond its hash table, in MiB.
constexpr uint64_t engine_memory_beyond_hash_mb(uint32_t threads) {
  return kEngineBaseMemoryMb + kEngineThreadMemoryMb * (threads > 1 ? threads - 1 : 0);
}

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
// option below 2^32, else 1. Memory in MiB: `resource-memory-mb`, else the Hash option plus what
// the engine takes beyond it at those threads, else unknown. Config errors, under the key, for a
// zero key and for `resource-threads` below the Threads option.
Keyed<EngineResources> resolve_engine_resources(const EngineConfig& entry);

}  // namespace vantorelle
