// The `resources` table: the thread and memory budget of a run, CPU placement and the default
// process priority of engines.
#pragma once

#include <cstdint>
#include <optional>

#include "config/enum_reader.hpp"
#include "config/enums.hpp"
#include "config/key_declaration.hpp"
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
struct RecordKeys<ResourcePolicy> {
  static constexpr std::string_view kTypeName = "ResourcePolicy";
  static constexpr auto kList = std::make_tuple(
      key<&ResourcePolicy::max_threads, read_u32>(
          "max-threads",
          {.meaning = "most engine search threads in use at the same time, at least 1",
           .when_absent = "no limit"}),
      key<&ResourcePolicy::max_memory_mb, read_u64>(
          "max-memory-mb",
          {.meaning = "most declared engine memory in use at the same time, in MiB, at least 1",
           .when_absent = "no limit"}),
      key<&ResourcePolicy::affinity, read_enum<AffinityMode>>(
          "affinity", {.meaning = "placement of engine processes on logical CPUs",
                       .peers = "fastchess `-use-affinity` is `\"compact\"`"}),
      key<&ResourcePolicy::priority, read_enum<ProcessPriority>>(
          "priority", {.meaning = "process priority of every engine that does not set its own"}));
};

template <>
inline const RecordDescriptor<ResourcePolicy>& descriptor_of<ResourcePolicy>() {
  return keyed_descriptor<ResourcePolicy>();
}

}  // namespace vantorelle
