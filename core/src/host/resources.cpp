/*
 * Builds a ResourcePlan from the resource policy, the engine profiles and the host, and refuses
 * configurations in which no game could ever be admitted. build_resource_plan reads the process
 * CPU mask only when affinity is on, then hands it to build_resource_plan_on. That function copies
 * the policy into the plan and derives a thread capacity from the CPU count when none is
 * configured. It then runs the thread and memory checks before recording each engine's
 * reservation. Both checks compare the sum of the two largest reservations, the heaviest pair one
 * game can field, against the capacity.
 */
#include "host/resources.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

#include "platform/host_info.hpp"

namespace vantorelle {
namespace {

// The two largest values added, saturating at the type's maximum.
template <typename T>
T two_largest_sum(std::vector<T> values) {
  // Sorting in descending order puts the two largest values first. For example, threads {4, 1, 8}
  // sort to {8, 4, 1} and give 12; a single value gives itself, and an empty list gives 0.
  std::ranges::sort(values, std::greater<>());
  T sum = values.empty() ? T{0} : values[0];
  if (values.size() > 1) {
    // Comparing against max minus sum avoids overflowing sum + values[1]; for uint32_t, 3000000000
    // and 2000000000 give 4294967295.
    sum = values[1] > std::numeric_limits<T>::max() - sum ? std::numeric_limits<T>::max()
                                                          : sum + values[1];
  }
  return sum;
}

Result<void> check_threads(std::span<const EngineProfile> engines,
                           std::optional<std::uint32_t> capacity) {
  // With no engines or no thread capacity there is nothing to compare, so the check passes.
  if (engines.empty() || !capacity) return {};
  std::vector<std::uint32_t> threads;
  for (const EngineProfile& engine : engines) threads.push_back(engine.threads);
  std::uint32_t sum = two_largest_sum(std::move(threads));
  if (sum <= *capacity) return {};
  return std::unexpected(CoreError::config(fmt::format(
      "the two largest engine reservations require {} threads, exceeding the game admission "
      "capacity of {}",
      sum, *capacity)));
}

Result<void> check_memory(std::span<const EngineProfile> engines,
                          std::optional<std::uint64_t> budget) {
  // With a budget but no engines, the loop adds nothing and the sum of 0 passes.
  if (!budget) return {};
  std::vector<std::uint64_t> memory;
  for (const EngineProfile& engine : engines) {
    // A memory budget can only be checked against declared reservations, so the first engine
    // without one fails the whole plan, and the message names it.
    if (!engine.memory_mb) {
      return std::unexpected(CoreError::config(
          fmt::format("engine '{}': resource-memory-mb is required by the configured memory budget",
                      engine.name)));
    }
    memory.push_back(*engine.memory_mb);
  }
  std::uint64_t sum = two_largest_sum(std::move(memory));
  if (sum <= *budget) return {};
  return std::unexpected(CoreError::config(fmt::format(
      "the two largest engine reservations require {} MiB, exceeding resources.max-memory-mb ({})",
      sum, *budget)));
}

}  // namespace

Result<ResourcePlan> build_resource_plan(const ResourcePolicy& policy,
                                         std::span<const EngineProfile> engines,
                                         std::uint64_t concurrency,
                                         const HardwareProfile& hardware) {
  std::vector<std::uint64_t> cpus;
  // With affinity off, an empty list is passed on and build_resource_plan_on never looks at it.
  if (policy.affinity != AffinityMode::Off) {
    auto mask = platform::process_affinity_cpus();
    if (!mask) return std::unexpected(CoreError(mask.error()));
    cpus = std::move(*mask);
  }
  return build_resource_plan_on(policy, engines, concurrency, hardware, std::move(cpus));
}

Result<ResourcePlan> build_resource_plan_on(const ResourcePolicy& policy,
                                            std::span<const EngineProfile> engines,
                                            std::uint64_t concurrency,
                                            const HardwareProfile& hardware,
                                            std::vector<std::uint64_t> affinity_cpus) {
  ResourcePlan plan;
  plan.thread_capacity = policy.max_threads;
  plan.memory_capacity_mb = policy.max_memory_mb;
  plan.concurrency = concurrency;
  plan.affinity = policy.affinity;
  plan.hardware_fingerprint = hardware.fingerprint;
  if (policy.affinity != AffinityMode::Off) {
    // Affinity on with an empty CPU list is refused, since there would be nothing to pin games to.
    if (affinity_cpus.empty()) {
      return std::unexpected(
          CoreError::config("the operating system reported no CPUs available for affinity"));
    }
    // The count is clamped to fit uint32_t, the type of thread_capacity; a larger mask counts as
    // 4294967295.
    auto count = static_cast<std::uint32_t>(
        std::min<std::size_t>(affinity_cpus.size(), std::numeric_limits<std::uint32_t>::max()));
    // A configured max-threads above the CPU count is an error and is not lowered to fit.
    if (policy.max_threads && *policy.max_threads > count) {
      return std::unexpected(CoreError::config(
          fmt::format("resources.max-threads ({}) exceeds the {} logical CPUs available to this "
                      "process for affinity",
                      *policy.max_threads, count)));
    }
    // Without max-threads, the capacity becomes the CPU count: 8 CPUs in the mask give a capacity
    // of 8, which check_threads then enforces.
    if (!plan.thread_capacity) plan.thread_capacity = count;
    plan.affinity_cpus = std::move(affinity_cpus);
  }
  // Threads are checked against plan.thread_capacity, which may come from the affinity CPUs;
  // memory is checked against the policy's own budget.
  if (auto ok = check_threads(engines, plan.thread_capacity); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = check_memory(engines, policy.max_memory_mb); !ok) {
    return std::unexpected(ok.error());
  }
  // Participants are recorded only after both checks pass, in engine order.
  for (const EngineProfile& engine : engines) {
    plan.participants.push_back({engine.name, engine.threads, engine.memory_mb, engine.priority});
  }
  return plan;
}

}  // namespace vantorelle
