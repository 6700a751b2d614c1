/*
 * Takes an exclusive, non-waiting flock on a file opened through a directory handle. The
 * descriptor is kept inside FileLock, so the lock lasts as long as the object, and the holder can
 * rewrite the file's content in place.
 */
#include "platform/file_lock.hpp"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dir_handle.hpp"
#include "platform/file_io.hpp"

namespace vantorelle::platform {

IoResult<std::optional<FileLock>> FileLock::try_lock(const std::filesystem::path& path) {
  auto placed = DirHandle::holding(path);
  if (!placed) return std::unexpected(placed.error());
  return try_lock(placed->dir, placed->name);
}

IoResult<std::optional<FileLock>> FileLock::try_lock(const DirHandle& dir, std::string_view name) {
  // A symbolic link planted in the lock's place would have us lock, and overwrite, its target.
  auto opened = dir.open_or_create(name);
  if (!opened) return std::unexpected(opened.error());
  UniqueFd fd = std::move(*opened);
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    // EWOULDBLOCK means another open of the file holds the lock: an empty result, not an error.
    if (errno == EWOULDBLOCK) return std::nullopt;
    if (errno != EINTR) return std::unexpected(IoError::last_os_error());
  }
  return FileLock(std::move(fd));
}

FileLock::~FileLock() {
  if (fd_.valid()) ::flock(fd_.get(), LOCK_UN);
}

IoResult<void> FileLock::replace_content(std::string_view text) {
  // Cut to zero first, so a shorter text leaves no old tail; then the offset goes back to 0, since
  // writes land at the descriptor's current position.
  if (auto cut = truncate_file(fd_.get(), 0); !cut) return cut;
  if (::lseek(fd_.get(), 0, SEEK_SET) < 0) return std::unexpected(IoError::last_os_error());
  return write_all(fd_.get(), text);
}

}  // namespace vantorelle::platform
