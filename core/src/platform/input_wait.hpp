// A set of descriptors one thread waits on together until any of them has input (or reaches its
// end), with a deadline: the wait behind reading several children's pipes from one thread.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <vector>

#include "platform/io_result.hpp"

namespace vantorelle::platform {

class InputWait {
 public:
  using Clock = std::chrono::steady_clock;

  // Watches `fd` from now on; returns its slot. Slots of removed descriptors are reused.
  std::size_t add(int fd);
  // Stops watching the descriptor of `slot` (it may be closed afterwards).
  void remove(std::size_t slot);

  // Blocks until a watched descriptor is readable or at its end, or until `deadline`; true
  // when one is. A deadline already passed only looks. Interrupted waits are retried.
  // With `writable_fd` the wait also ends once that descriptor takes output (or its reader is
  // gone), so that a writer keeps reading while it waits to write.
  IoResult<bool> wait(Clock::time_point deadline, int writable_fd = -1);
  // After a wait: whether the descriptor of `slot` has input or has reached its end.
  bool ready(std::size_t slot) const { return entries_[slot].fd >= 0 && entries_[slot].revents; }
  std::size_t slots() const { return entries_.size(); }

 private:
  IoResult<bool> wait_entries(Clock::time_point deadline);

  std::vector<pollfd> entries_;
};

}  // namespace vantorelle::platform
