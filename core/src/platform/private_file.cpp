#include "platform/private_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fd.hpp"

namespace vantorelle::platform {
namespace {

IoResult<UniqueFd> create_new(const std::filesystem::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(IoError::last_os_error());
  return UniqueFd(fd);
}

}  // namespace

IoResult<void> write_private_file(const std::filesystem::path& path, std::string_view data) {
  auto file = create_new(path);
  if (!file && file.error().kind() == IoError::Kind::AlreadyExists) {
    if (::unlink(path.c_str()) != 0) return std::unexpected(IoError::last_os_error());
    file = create_new(path);
  }
  if (!file) return std::unexpected(file.error());
  auto written = write_all(file->get(), data);
  file->reset();
  if (!written) ::unlink(path.c_str());
  return written;
}

}  // namespace vantorelle::platform
