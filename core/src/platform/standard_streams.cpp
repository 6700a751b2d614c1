#include "platform/standard_streams.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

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

}  // namespace vantorelle::platform
