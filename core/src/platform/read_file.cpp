#include "platform/read_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/dir_handle.hpp"
#include "platform/fd.hpp"

namespace vantorelle::platform {

IoResult<std::string> read_file(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(IoError::last_os_error());
  return read_to_end(fd.get());
}

IoResult<std::string> read_regular_file(const std::filesystem::path& path) {
  auto file = open_regular_file(path);
  if (!file) return std::unexpected(file.error());
  return read_to_end(file->fd.get());
}

IoResult<std::string> read_to_end(int fd) {
  std::string content;
  std::array<char, 65536> buffer;
  for (;;) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n == 0) return content;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError::last_os_error());
    }
    content.append(buffer.data(), static_cast<size_t>(n));
  }
}

}  // namespace vantorelle::platform
