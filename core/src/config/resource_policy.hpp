// The `resources` table: the thread and memory budget of a run, CPU placement and the default
// process priority of engines.
#pragma once

#include <cstdint>
#include <optional>

#include "config/enums.hpp"
#include "config/table_reader.hpp"
#include "util/toml.hpp"

namespace vantorelle {

struct ResourcePolicy {
  std::optional<uint32_t> max_threads{};    // absent: no thread limit
  std::optional<uint64_t> max_memory_mb{};  // absent: no memory limit
  AffinityMode affinity = AffinityMode::Off;
  ProcessPriority priority = ProcessPriority::Normal;

  friend bool operator==(const ResourcePolicy&, const ResourcePolicy&) = default;
};

template <>
const RecordDescriptor<ResourcePolicy>& descriptor_of<ResourcePolicy>();

}  // namespace vantorelle
