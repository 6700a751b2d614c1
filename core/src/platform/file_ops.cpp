/*
 * Wraps file creation, no-replace renames and data copying in POSIX calls. read_pieces is the
 * shared reading loop: it hands each filled part of one caller-owned buffer to a callback until
 * end of file or the first error, and copy_file_data falls back on it.
 */
#include "platform/file_ops.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>

#include "platform/dir_handle.hpp"
#include "platform/durable_file.hpp"

namespace vantorelle::platform {

IoResult<UniqueFd> create_new_file(const std::filesystem::path& path, unsigned mode) {
  auto placed = DirHandle::holding(path);
  if (!placed) return std::unexpected(placed.error());
  return placed->dir.create_file(placed->name, mode);
}

IoResult<void> create_new_directory(const std::filesystem::path& path) {
  if (::mkdir(path.c_str(), 0755) != 0) return std::unexpected(IoError::last_os_error());
  return {};
}

IoResult<void> rename_no_replace(const std::filesystem::path& from,
                                 const std::filesystem::path& to) {
  // RENAME_NOREPLACE makes the check and the move one step, so an entry created at `to` in the
  // meantime is never replaced.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    return std::unexpected(IoError::last_os_error());
  }
  std::filesystem::path parent = to.parent_path();
  // A bare name such as "x" has an empty parent, which stands for the current directory.
  return sync_directory(parent.empty() ? std::filesystem::path(".") : parent);
}

IoResult<void> read_pieces(int fd, std::span<char> buffer,
                           const std::function<IoResult<void>(std::span<const char>)>& piece) {
  for (;;) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n == 0) return {};
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError::last_os_error());
    }
    if (auto done = piece(buffer.first(static_cast<size_t>(n))); !done) return done;
  }
}

IoResult<std::uint64_t> copy_file_data(int in, int out) {
  std::uint64_t total = 0;
  // The kernel copies without a trip through user space where the file system allows it.
  for (;;) {
    // Null offsets make each call use and advance both descriptors' positions, up to 1 GiB a call,
    // so the fallback below resumes where the kernel stopped.
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0);
    if (n == 0) return total;
    if (n > 0) {
      total += static_cast<std::uint64_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    // These errors mean the kernel cannot copy between these two files, not that reading failed.
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
      return std::unexpected(IoError::last_os_error());
    }
    break;
  }
  std::array<char, 65536> buffer;
  auto copied = read_pieces(in, buffer, [&](std::span<const char> data) {
    total += data.size();
    return write_all(out, std::string_view(data.data(), data.size()));
  });
  if (!copied) return std::unexpected(copied.error());
  return total;
}

}  // namespace vantorelle::platform
