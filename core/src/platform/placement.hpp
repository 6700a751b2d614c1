// Where and how eagerly a process runs: CPU affinity and nice value.
//
// On Linux both are properties of each thread, not of the process. Setting them on a running
// process therefore walks /proc/PID/task; threads the process starts afterwards inherit the values
// from the thread that starts them.
#pragma once

#include <sched.h>
#include <sys/types.h>

#include <cstdint>
#include <span>

#include "platform/io_result.hpp"

namespace vantorelle::platform {

// The highest logical CPU number a Linux CPU set can hold.
inline constexpr std::uint32_t kMaxLogicalCpu = CPU_SETSIZE - 1;

// The set of the given CPUs; a number above kMaxLogicalCpu is an InvalidInput error.
IoResult<cpu_set_t> make_cpu_set(std::span<const std::uint32_t> cpus);

// Restricts every thread of process `pid` to `cpus` (which must not be empty).
IoResult<void> set_process_affinity(pid_t pid, std::span<const std::uint32_t> cpus);

// Gives every thread of process `pid` the nice value `nice` (-20 to 19). Lowering a nice value
// below the current one needs CAP_SYS_NICE or a matching RLIMIT_NICE: PermissionDenied otherwise.
IoResult<void> set_process_nice(pid_t pid, int nice);

}  // namespace vantorelle::platform
