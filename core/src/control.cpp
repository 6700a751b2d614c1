/*
 * Records why a run stops under a mutex, then raises the atomic stop flag that stop_requested()
 * reads.
 */
#include "control.hpp"

namespace vantorelle {

void RunControl::request_stop(std::string_view cause) {
  {
    std::lock_guard lock(cause_mutex_);
    // A persistence failure overwrites any earlier cause; every other repeat leaves the first one.
    if (!cause_ || cause == kPersistenceFailureCause) cause_ = std::string(cause);
  }
  stop_.store(true, std::memory_order_release);
}

std::string RunControl::stop_cause() const {
  std::lock_guard lock(cause_mutex_);
  return cause_.value_or("completed");
}

}  // namespace vantorelle
