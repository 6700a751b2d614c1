// RunControl: the control of one run shared by the run loop, the game workers and the event-log
// writer.
//
// Any thread may ask the run to stop; the run loop and the workers look at the flag between
// games. The first cause asked for is the one the run reports, except that a failure of the
// event store overrides every other cause: whatever else happened, the log is no longer
// complete and the operator has to resume from it.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vantorelle {

// The stop cause of a failed event store.
inline constexpr std::string_view kPersistenceFailureCause = "persistence-failure";

class RunControl {
 public:
  // Stores `cause` unless a cause is already stored (kPersistenceFailureCause always replaces
  // it), then raises the stop flag.
  void request_stop(std::string_view cause);

  bool stop_requested() const { return stop_.load(std::memory_order_acquire); }

  // The stored cause; "completed" while none was requested.
  std::string stop_cause() const;

 private:
  std::atomic<bool> stop_{false};
  mutable std::mutex cause_mutex_;
  std::optional<std::string> cause_;
};

}  // namespace vantorelle
