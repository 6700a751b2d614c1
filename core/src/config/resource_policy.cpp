/*
 * Defines the descriptor that read_table uses for the `resources` table, which has four keys and
 * none of them required. The two budgets are std::optional, so field marks them Optional and an
 * absent key leaves them empty. Affinity and priority become Defaulted and keep Off and Normal
 * when absent.
 */
#include "config/resource_policy.hpp"

#include <array>

#include "config/enum_reader.hpp"

namespace vantorelle {
namespace {

constexpr auto kResourceFields = std::to_array<FieldSpec<ResourcePolicy>>({
    field<&ResourcePolicy::max_threads, read_u32>(
        "max-threads", {.meaning = "most engine search threads in use at the same time, at least 1",
                        .when_absent = "no limit"}),
    field<&ResourcePolicy::max_memory_mb, read_u64>(
        "max-memory-mb",
        {.meaning = "most declared engine memory in use at the same time, in MiB, at least 1",
         .when_absent = "no limit"}),
    field<&ResourcePolicy::affinity, read_enum<AffinityMode>>(
        "affinity", {.meaning = "placement of engine processes on logical CPUs",
                     .peers = "fastchess `-use-affinity` is `\"compact\"`"}),
    field<&ResourcePolicy::priority, read_enum<ProcessPriority>>(
        "priority", {.meaning = "process priority of every engine that does not set its own"}),
});

constexpr RecordDescriptor<ResourcePolicy> kResourceDescriptor{"ResourcePolicy", kResourceFields};

}  // namespace

// Returns a namespace-scope constant, so every read shares one descriptor.
template <>
const RecordDescriptor<ResourcePolicy>& descriptor_of<ResourcePolicy>() {
  return kResourceDescriptor;
}

}  // namespace vantorelle
