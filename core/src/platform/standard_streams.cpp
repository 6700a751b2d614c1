#include "platform/standard_streams.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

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

}  // namespace vantorelle::platform
