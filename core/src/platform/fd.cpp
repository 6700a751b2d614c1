/*
 * Owns descriptors through UniqueFd, which closes on reset or destruction and passes ownership
 * only by move, and builds pipe, eventfd and read/write helpers on it. write_all loops until every
 * byte is stored, while the "available" variants stop once a non-blocking descriptor would wait
 * and report how much went through. read_some waits in poll on the data descriptor and,
 * optionally, an eventfd, so a CancelEvent signalled from another thread wakes the reader.
 */
#include "platform/fd.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace vantorelle::platform {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // Closes the descriptor held before and takes over the other's, leaving it at -1; moving onto
  // itself changes nothing.
  if (this != &other) reset(std::exchange(other.fd_, -1));
  return *this;
}

void UniqueFd::reset(int fd) {
  // close() must not be retried on EINTR on Linux: the descriptor is gone either way.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

IoResult<Pipe> make_pipe() {
  int fds[2];
  // pipe2 sets close-on-exec on both ends in the same call, so an exec in another thread cannot
  // catch them before the flag is set.
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(IoError::last_os_error());
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

IoResult<void> write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError::last_os_error());
    }
    // A write that stores nothing would otherwise be retried forever.
    if (n == 0) {
      return std::unexpected(
          IoError::custom(IoError::Kind::WriteZero, "failed to write whole buffer"));
    }
    // A partial write advances the view by the n bytes taken: a 10-byte write that stores 4
    // retries with the last 6.
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

IoResult<CancelEvent> CancelEvent::create() {
  // The counter starts at 0; read_some only polls it and never reads it, so waiting does not
  // consume the signal.
  int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) return std::unexpected(IoError::last_os_error());
  return CancelEvent(UniqueFd(fd));
}

void CancelEvent::signal() const {
  std::uint64_t one = 1;
  // The counter cannot overflow from a handful of signals; a failed write changes nothing.
  [[maybe_unused]] auto n = ::write(fd_.get(), &one, sizeof one);
}

IoResult<void> set_nonblocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  // O_NONBLOCK belongs to the open file description, so every descriptor that shares it becomes
  // non-blocking too.
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    return std::unexpected(IoError::last_os_error());
  }
  return {};
}

IoResult<AvailableRead> read_available(int fd, std::span<char> buffer) {
  for (;;) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    // A count of 0 here is end of stream; an empty-for-now descriptor comes back as would_block
    // instead.
    if (n >= 0) return AvailableRead{static_cast<std::size_t>(n), false};
    if (errno == EAGAIN || errno == EWOULDBLOCK) return AvailableRead{0, true};
    if (errno != EINTR) return std::unexpected(IoError::last_os_error());
  }
}

namespace {

// Writes with `write_once` (a write or send of what is left) until all is written or the stream
// takes nothing more now.
IoResult<std::size_t> write_what_is_taken(std::string_view data, auto write_once) {
  std::size_t written = 0;
  while (written < data.size()) {
    // Each call gets only the unwritten tail: for 10 bytes, if the first call takes 4, the next is
    // given the remaining 6.
    ssize_t n = write_once(data.substr(written));
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // The stream taking nothing more ends the loop with the count so far, which may be 0.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n < 0) return std::unexpected(IoError::last_os_error());
    // Reached only when a write returned 0, which is reported as WriteZero.
    return std::unexpected(
        IoError::custom(IoError::Kind::WriteZero, "failed to write whole buffer"));
  }
  return written;
}

}  // namespace

IoResult<std::size_t> write_available(int fd, std::string_view data) {
  return write_what_is_taken(
      data, [fd](std::string_view rest) { return ::write(fd, rest.data(), rest.size()); });
}

IoResult<std::size_t> send_available(int fd, std::string_view data) {
  return write_what_is_taken(data, [fd](std::string_view rest) {
    // MSG_DONTWAIT applies to this one call, and MSG_NOSIGNAL turns a gone peer into EPIPE instead
    // of SIGPIPE.
    return ::send(fd, rest.data(), rest.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  });
}

IoResult<ReadResult> read_some(int fd, std::span<char> buffer, int cancel_fd) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {cancel_fd, POLLIN, 0}};
  // With cancel_fd at -1 only the first pollfd is passed to poll.
  nfds_t count = cancel_fd >= 0 ? 2 : 1;
  // A timeout of -1 waits without limit; only an interrupted poll is retried.
  while (::poll(fds, count, -1) < 0) {
    if (errno != EINTR) return std::unexpected(IoError::last_os_error());
  }
  ReadResult result;
  result.cancelled = count == 2 && (fds[1].revents & POLLIN) != 0;
  // A zero revents means only the cancel event woke the wait: bytes stays 0 and cancelled is true.
  // POLLHUP or POLLERR also lead to the read below, which then gives 0 or the error.
  if (fds[0].revents == 0) return result;
  for (;;) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n >= 0) {
      result.bytes = static_cast<std::size_t>(n);
      return result;
    }
    if (errno != EINTR) return std::unexpected(IoError::last_os_error());
  }
}

}  // namespace vantorelle::platform
