#include "platform/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_io.hpp"

namespace vantorelle::platform {

IoResult<std::optional<FileLock>> FileLock::try_lock(const std::filesystem::path& path) {
  // A symbolic link planted in the lock's place would have us lock, and overwrite, its target.
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!fd.valid()) return std::unexpected(IoError::last_os_error());
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return std::nullopt;
    if (errno != EINTR) return std::unexpected(IoError::last_os_error());
  }
  return FileLock(std::move(fd));
}

FileLock::~FileLock() {
  if (fd_.valid()) ::flock(fd_.get(), LOCK_UN);
}

IoResult<void> FileLock::replace_content(std::string_view text) {
  if (auto cut = truncate_file(fd_.get(), 0); !cut) return cut;
  if (::lseek(fd_.get(), 0, SEEK_SET) < 0) return std::unexpected(IoError::last_os_error());
  return write_all(fd_.get(), text);
}

}  // namespace vantorelle::platform
