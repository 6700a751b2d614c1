/*
 * Keeps a vector of pollfd entries whose indices are the slots handed to callers, and waits on
 * them with ppoll. A removed slot holds -1, so the other slots keep their index, and ready reads
 * the revents left by the last wait.
 */
#include "platform/input_wait.hpp"

#include <cerrno>
#include <ctime>

namespace vantorelle::platform {

std::size_t InputWait::add(int fd) {
  for (std::size_t slot = 0; slot < entries_.size(); ++slot) {
    if (entries_[slot].fd < 0) {
      entries_[slot] = pollfd{fd, POLLIN, 0};
      return slot;
    }
  }
  entries_.push_back(pollfd{fd, POLLIN, 0});
  return entries_.size() - 1;
}

void InputWait::remove(std::size_t slot) {
  // poll skips negative descriptors, so the slot stays in place for the others.
  entries_[slot] = pollfd{-1, 0, 0};
  while (!entries_.empty() && entries_.back().fd < 0) entries_.pop_back();
}

IoResult<bool> InputWait::wait(Clock::time_point deadline, int writable_fd) {
  // The writable entry goes after every watched slot and is popped after the wait, so no slot
  // index moves.
  if (writable_fd >= 0) entries_.push_back(pollfd{writable_fd, POLLOUT, 0});
  auto waited = wait_entries(deadline);
  if (writable_fd >= 0) entries_.pop_back();
  return waited;
}

IoResult<bool> InputWait::wait_entries(Clock::time_point deadline) {
  for (;;) {
    // Compared first: subtracting from an instant far in the past would overflow.
    auto now = Clock::now();
    auto left = deadline > now ? deadline - now : Clock::duration::zero();
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    timespec timeout{static_cast<time_t>(ns / 1'000'000'000),
                     static_cast<long>(ns % 1'000'000'000)};
    int n = ::ppoll(entries_.data(), entries_.size(), &timeout, nullptr);
    if (n >= 0) return n > 0;
    if (errno != EINTR) return std::unexpected(IoError::last_os_error());
  }
}

}  // namespace vantorelle::platform
