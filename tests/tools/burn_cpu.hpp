// Busy work for the test programs: CPU used on purpose, measured by the CPU clock of the thread
// that uses it, so that it is as much however busy the machine is.
#pragma once

#include <chrono>
#include <ctime>

namespace vantorelle::testing {

inline std::chrono::nanoseconds thread_cpu_time() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Spins until the calling thread has used `amount` of CPU.
inline void burn_cpu(std::chrono::nanoseconds amount) {
  const auto until = thread_cpu_time() + amount;
  while (thread_cpu_time() < until) {
  }
}

}  // namespace vantorelle::testing
