/*
 * Opens, writes, sizes, reads and cuts regular files with plain POSIX calls, retrying each call
 * the kernel interrupts with EINTR. The own-file variants first resolve the path with
 * DirHandle::holding and open the final name through that directory handle. Positioned reads use
 * pread, so the descriptor's offset never moves.
 */
#include "platform/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dir_handle.hpp"

namespace vantorelle::platform {
namespace {

IoResult<UniqueFd> open_file(const std::filesystem::path& path, int flags) {
  int fd;
  do {
    // O_CLOEXEC keeps the descriptor out of executed children; the 0644 mode matters only when
    // O_CREAT is among the flags.
    fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(IoError::last_os_error());
  return UniqueFd(fd);
}

}  // namespace

IoResult<UniqueFd> open_for_reading(const std::filesystem::path& path) {
  return open_file(path, O_RDONLY);
}

IoResult<UniqueFd> open_for_append(const std::filesystem::path& path) {
  return open_file(path, O_RDWR | O_APPEND | O_CREAT);
}

IoResult<UniqueFd> open_own_file_for_append(const std::filesystem::path& path) {
  auto placed = DirHandle::holding(path);
  if (!placed) return std::unexpected(placed.error());
  return placed->dir.open_for_append(placed->name);
}

IoResult<UniqueFd> open_own_file_for_reading(const std::filesystem::path& path) {
  auto placed = DirHandle::holding(path);
  if (!placed) return std::unexpected(placed.error());
  auto file = placed->dir.open_regular(placed->name);
  if (!file) return std::unexpected(file.error());
  return std::move(file->fd);
}

IoResult<void> write_whole_file(const std::filesystem::path& path, std::string_view data) {
  auto file = open_file(path, O_WRONLY | O_CREAT | O_TRUNC);
  if (!file) return std::unexpected(file.error());
  // O_TRUNC has already cut a longer existing file to nothing, so no old tail survives the write.
  return write_all(file->get(), data);
}

IoResult<void> write_own_file(const std::filesystem::path& path, std::string_view data) {
  auto placed = DirHandle::holding(path);
  if (!placed) return std::unexpected(placed.error());
  auto file = placed->dir.open_emptied(placed->name);
  if (!file) return std::unexpected(file.error());
  return write_all(file->get(), data);
}

IoResult<uint64_t> file_size(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::unexpected(IoError::last_os_error());
  return static_cast<uint64_t>(info.st_size);
}

IoResult<size_t> read_at(int fd, uint64_t offset, std::span<char> buffer) {
  size_t done = 0;
  while (done < buffer.size()) {
    // Each pread asks for the rest of the buffer at offset+done: a 100-byte buffer answered with
    // 60 and then 40 bytes returns 100; a file that ends 30 bytes past offset returns 30 once
    // pread gives 0.
    ssize_t n =
        ::pread(fd, buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError::last_os_error());
    }
    done += static_cast<size_t>(n);
  }
  return done;
}

IoResult<void> truncate_file(int fd, uint64_t length) {
  while (::ftruncate(fd, static_cast<off_t>(length)) != 0) {
    if (errno != EINTR) return std::unexpected(IoError::last_os_error());
  }
  return {};
}

}  // namespace vantorelle::platform
