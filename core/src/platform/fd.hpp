// File descriptors owned by value, and the few blocking reads and writes done on pipes.
//
// Every descriptor this layer creates is close-on-exec, so a child started by one thread never
// inherits a pipe meant for another child (which would hide that child's exit from its reader).
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <utility>

#include "platform/io_result.hpp"

namespace vantorelle::platform {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset(int fd = -1);
  // Gives up ownership: the descriptor stays open for good.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;
};

// A pipe with both ends close-on-exec.
IoResult<Pipe> make_pipe();

// Writes all of `data`, retrying interrupted and partial writes. A pipe whose reader is gone
// gives the BrokenPipe error (SIGPIPE must be ignored; see ignore_sigpipe); a write that stores
// nothing gives WriteZero ("failed to write whole buffer").
IoResult<void> write_all(int fd, std::string_view data);

// An event that wakes every read_some waiting with it; once signalled it stays signalled.
class CancelEvent {
 public:
  static IoResult<CancelEvent> create();
  void signal() const;
  int fd() const { return fd_.get(); }

 private:
  explicit CancelEvent(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

struct ReadResult {
  // 0 with `cancelled` false means end of stream.
  std::size_t bytes = 0;
  // The cancel event has fired; `bytes` may still hold data that was ready at the same time.
  bool cancelled = false;
};

// Makes reads of `fd` return at once when it holds nothing.
IoResult<void> set_nonblocking(int fd);

struct AvailableRead {
  // 0 with `would_block` false means end of stream.
  std::size_t bytes = 0;
  // Nothing was there yet.
  bool would_block = false;
};

// Reads what the non-blocking `fd` holds now, without waiting. Interrupted reads are retried.
IoResult<AvailableRead> read_available(int fd, std::span<char> buffer);

// Writes to the non-blocking `fd` what it takes now, without waiting; returns the bytes written
// (0 when it takes nothing yet). Interrupted writes are retried.
IoResult<std::size_t> write_available(int fd, std::string_view data);

// The same for the socket `fd`, whatever its own flags say: the flag of this one call keeps the
// socket's open description, which others may share, waiting as it was. A peer gone gives the
// BrokenPipe error and no SIGPIPE.
IoResult<std::size_t> send_available(int fd, std::string_view data);

// Blocks until `fd` has data or reaches its end, or until `cancel_fd` (-1: none) fires; then
// reads what is there. Interrupted waits and reads are retried.
IoResult<ReadResult> read_some(int fd, std::span<char> buffer, int cancel_fd = -1);

}  // namespace vantorelle::platform
