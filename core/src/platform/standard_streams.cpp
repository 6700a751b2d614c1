#include "platform/standard_streams.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

namespace vantorelle::platform {

IoResult<void> open_closed_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lower descriptors are open by now, so the lowest free number, which open() takes,
    // is `fd`. Not close-on-exec: it is a standard stream like the ones it stands in for.
    if (::open("/dev/null", O_RDWR) < 0) return std::unexpected(IoError::last_os_error());
  }
  return {};
}

IoResult<UniqueFd> set_aside_standard_output() {
  std::fflush(stdout);
  UniqueFd original(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3));
  if (!original.valid()) return std::unexpected(IoError::last_os_error());
  while (::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    if (errno != EINTR) return std::unexpected(IoError::last_os_error());
  }
  return original;
}

IoResult<std::size_t> UnwaitingStream::write_available(std::string_view data) const {
  return socket_ ? platform::send_available(fd_.get(), data)
                 : platform::write_available(fd_.get(), data);
}

bool UnwaitingStream::wait_writable(std::chrono::milliseconds limit) const {
  pollfd ready{fd_.get(), POLLOUT, 0};
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    const int n = ::poll(&ready, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
    if (n > 0) return true;
    if (n == 0) return false;
    // A failed poll leaves the verdict to the next write.
    if (errno != EINTR) return true;
  }
}

bool same_stream(int a, int b) {
  struct stat first {};
  struct stat second {};
  if (::fstat(a, &first) != 0 || ::fstat(b, &second) != 0) return false;
  const auto is_stream = [](const struct stat& info) {
    return S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || S_ISCHR(info.st_mode);
  };
  return is_stream(first) && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool UnwaitingStream::wait_until_reader_gone() const {
  // Asking for no event: a stream reports its reader gone as an error or a hang-up whatever is
  // asked, and is not woken by room to write.
  pollfd gone{fd_.get(), 0, 0};
  for (;;) {
    if (::poll(&gone, 1, -1) > 0) return (gone.revents & (POLLERR | POLLHUP)) != 0;
    if (errno != EINTR) return false;
  }
}

std::optional<UnwaitingStream> open_unwaiting_stream(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  if (S_ISSOCK(info.st_mode)) {
    UniqueFd twin(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
    if (!twin.valid()) return std::nullopt;
    return UnwaitingStream(std::move(twin), true, false);
  }
  if (!(S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode))) return std::nullopt;
  // Opening a pipe through /proc gives a new open file description of the same pipe, with flags
  // of its own; a terminal is opened without becoming the controlling one.
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  UniqueFd twin(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!twin.valid()) return std::nullopt;
  return UnwaitingStream(std::move(twin), false, S_ISCHR(info.st_mode));
}

}  // namespace vantorelle::platform
