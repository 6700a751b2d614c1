// Facts about the host: processor count, memory, processor name, architecture, and the CPUs the
// process may run on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/io_result.hpp"

namespace vantorelle::platform {

// The logical CPUs this process may run on, or the online count when the affinity mask cannot be
// read; 0 only when neither is known.
std::uint64_t logical_cpu_count();

// Every online logical CPU of the machine, whatever the affinity mask; 0 when unknown.
std::uint64_t online_cpu_count();

// Total physical memory in bytes; nothing when the query fails.
std::optional<std::uint64_t> physical_memory_bytes();

// The memory the kernel reckons new work can take without swapping (MemAvailable in
// /proc/meminfo), in bytes, as it is now; nothing when the kernel does not say.
std::optional<std::uint64_t> available_memory_bytes();

// The raw "model name" of the first processor in /proc/cpuinfo; nothing when there is none.
std::optional<std::string> cpu_model_name();

// The machine architecture as the kernel names it ("x86_64", "aarch64").
std::string machine_arch();

// The numbers of the CPUs in this process's affinity mask, ascending.
IoResult<std::vector<std::uint64_t>> process_affinity_cpus();

}  // namespace vantorelle::platform
