// Placing a running engine: the CPUs its threads may use and how eagerly they are scheduled.
#pragma once

#include <cstdint>
#include <span>

#include "config/enums.hpp"
#include "engine/process.hpp"
#include "error.hpp"

namespace vantorelle {

// Restricts every thread of the engine to `cpus`; an empty list changes nothing. Fails with the
// Engine error "apply CPU affinity [0, 1]: {os error}".
Result<void> apply_cpu_affinity(const EngineProcess& process, std::span<const std::uint32_t> cpus);

// Sets the engine's nice value: idle 19, below-normal 10, above-normal -5, high -10; normal
// changes nothing. Raising the priority without the privilege to do so is not an error: the
// engine keeps its priority and a warning is printed once per run. Other failures are the Engine
// error "apply process priority {Name}: {os error}".
Result<void> apply_process_priority(const EngineProcess& process, ProcessPriority priority);

}  // namespace vantorelle
