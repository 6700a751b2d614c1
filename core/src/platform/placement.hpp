// Where and how eagerly a process runs: CPU affinity and nice value.
//
// On Linux both are properties of each thread, not of the process. Setting the affinity of a
// running process therefore walks /proc/PID/task; the nice value is set on every thread of a whole
// process group at once. Threads and processes started afterwards inherit the values from the
// thread that starts them.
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

// Gives every thread of every process in the process group `pgid` the nice value `nice` (-20 to
// 19), so that a wrapper's engine has it as well as the wrapper. Lowering a nice value below the
// current one needs CAP_SYS_NICE or a matching RLIMIT_NICE: PermissionDenied otherwise.
IoResult<void> set_group_nice(pid_t pgid, int nice);

// The nice value of the calling thread, which the processes it starts inherit.
int thread_nice();

}  // namespace vantorelle::platform
