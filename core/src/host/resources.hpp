// Building the admission plan of a run from the `resources` table, the engines and the host.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "config/engine_profile.hpp"
#include "config/resource_policy.hpp"
#include "error.hpp"
#include "host/hardware_profile.hpp"
#include "host/resource_plan.hpp"

namespace vantorelle {

// The plan, or a Config error when two engines could never be admitted together (their two
// largest thread or memory reservations exceed a capacity), when an engine lacks the memory
// reservation a memory budget needs, or when `max-threads` exceeds the CPUs available for
// affinity. Affinity on reads the process's CPU mask (an Io error when that fails); nothing is
// changed.
Result<ResourcePlan> build_resource_plan(const ResourcePolicy& policy,
                                         std::span<const EngineProfile> engines,
                                         std::uint64_t concurrency,
                                         const HardwareProfile& hardware);

// The same with the affinity CPUs given instead of read from the process (what the first form
// calls once it has them).
Result<ResourcePlan> build_resource_plan_on(const ResourcePolicy& policy,
                                            std::span<const EngineProfile> engines,
                                            std::uint64_t concurrency,
                                            const HardwareProfile& hardware,
                                            std::vector<std::uint64_t> affinity_cpus);

}  // namespace vantorelle
