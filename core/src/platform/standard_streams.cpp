#include "platform/standard_streams.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

std::optional<UniqueFd> open_unwaiting_stream(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !(S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode))) {
    return std::nullopt;
  }
  // Opening a pipe through /proc gives a new open file description of the same pipe, with flags
  // of its own; a terminal is opened without becoming the controlling one.
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  UniqueFd twin(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!twin.valid()) return std::nullopt;
  return twin;
}

}  // namespace vantorelle::platform
