/*
 * Reads a whole descriptor into a string in 64 KiB chunks, retrying reads that a signal
 * interrupted; read_file opens the path close-on-exec and hands it to read_to_end, whose unbounded
 * form is the bounded one with the largest size_t as limit.
 */
#include "platform/read_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <limits>

#include "platform/fd.hpp"

namespace vantorelle::platform {

IoResult<std::string> read_file(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(IoError::last_os_error());
  return read_to_end(fd.get());
}

IoResult<std::string> read_to_end(int fd) {
  return read_to_end(fd, std::numeric_limits<size_t>::max());
}

IoResult<std::string> read_to_end(int fd, size_t limit) {
  std::string content;
  std::array<char, 65536> buffer;
  for (;;) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n == 0) return content;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError::last_os_error());
    }
    // Compares the chunk with the room left rather than adding to the size, so nothing overflows;
    // with limit 10 and 8 bytes held, a 3-byte read fails.
    if (static_cast<size_t>(n) > limit - content.size()) {
      return std::unexpected(IoError::custom(
          IoError::Kind::InvalidData, fmt::format("input exceeds the limit of {} bytes", limit)));
    }
    content.append(buffer.data(), static_cast<size_t>(n));
  }
}

}  // namespace vantorelle::platform
