/*
 * Combines writes, fdatasync, rename and directory fsync into steps after which file contents and
 * directory entries persist. A staging path is unlinked, created anew, filled and synced before
 * rename puts it in place. The "durably" variants then fsync the directory that holds the final
 * name, while rename_unsynced and replace_file_atomically leave that sync to the caller.
 */
#include "platform/durable_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/fd.hpp"
#include "platform/file_ops.hpp"

namespace vantorelle::platform {
namespace {

std::filesystem::path parent_or_current(const std::filesystem::path& path) {
  std::filesystem::path parent = path.parent_path();
  // A bare name has an empty parent path; "." then stands for the current directory.
  return parent.empty() ? std::filesystem::path(".") : parent;
}

}  // namespace

IoResult<void> sync_file_data(int fd) {
  // Only an interrupted fdatasync is retried; any other error is returned.
  while (::fdatasync(fd) != 0) {
    if (errno != EINTR) return std::unexpected(IoError::last_os_error());
  }
  return {};
}

IoResult<void> sync_directory(const std::filesystem::path& dir) {
  // A read-only descriptor is enough for fsync on a directory.
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(IoError::last_os_error());
  while (::fsync(fd.get()) != 0) {
    if (errno != EINTR) return std::unexpected(IoError::last_os_error());
  }
  return {};
}

IoResult<void> rename_durably(const std::filesystem::path& from, const std::filesystem::path& to) {
  auto renamed = rename_unsynced(from, to);
  if (!renamed) return renamed;
  // Only the directory holding `to` is synced; when `from` lies in another directory, its removed
  // entry is not synced here.
  return sync_directory(parent_or_current(to));
}

IoResult<void> rename_unsynced(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(IoError::last_os_error());
  return {};
}

IoResult<void> replace_file_durably(const std::filesystem::path& target,
                                    const std::filesystem::path& staging, std::string_view data) {
  auto replaced = replace_file_atomically(target, staging, data);
  if (!replaced) return replaced;
  return sync_directory(parent_or_current(target));
}

IoResult<void> stage_file(const std::filesystem::path& staging, std::string_view data) {
  // unlink removes a link itself, not its target, so a planted link is dropped rather than written
  // through; a missing staging file is fine.
  if (::unlink(staging.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected(IoError::last_os_error());
  }
  auto file = create_new_file(staging);
  if (!file) return std::unexpected(std::move(file.error()));
  auto written = write_all(file->get(), data);
  // The data is synced only after every byte is written; on any failure the first error is
  // returned and the staging file stays behind.
  if (written) written = sync_file_data(file->get());
  return written;
}

IoResult<void> replace_file_atomically(const std::filesystem::path& target,
                                       const std::filesystem::path& staging,
                                       std::string_view data) {
  auto staged = stage_file(staging, data);
  // rename runs only when staging succeeded; a failed stage returns its own error from the line
  // below.
  if (staged && ::rename(staging.c_str(), target.c_str()) != 0) {
    return std::unexpected(IoError::last_os_error());
  }
  return staged;
}

IoResult<void> remove_durably(const std::filesystem::path& path) {
  // remove() takes a file or an empty directory; the sync that follows records the vanished entry.
  if (::remove(path.c_str()) != 0) return std::unexpected(IoError::last_os_error());
  return sync_directory(parent_or_current(path));
}

}  // namespace vantorelle::platform
