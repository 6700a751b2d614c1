#include "config/resource_policy.hpp"

#include <array>

#include "config/enum_reader.hpp"

namespace vantorelle {
namespace {

constexpr auto kFields = std::to_array<FieldSpec<ResourcePolicy>>({
    field<&ResourcePolicy::max_threads, read_u32>("max-threads"),
    field<&ResourcePolicy::max_memory_mb, read_u64>("max-memory-mb"),
    field<&ResourcePolicy::affinity, read_enum<AffinityMode>>("affinity"),
    field<&ResourcePolicy::priority, read_enum<ProcessPriority>>("priority"),
});

constexpr RecordDescriptor<ResourcePolicy> kDescriptor{"ResourcePolicy", kFields};

}  // namespace

template <>
const RecordDescriptor<ResourcePolicy>& descriptor_of<ResourcePolicy>() {
  return kDescriptor;
}

}  // namespace vantorelle
