/*
 * Builds a FileStamp from fstat or stat results, turning each timespec into one nanosecond count.
 */
#include "platform/file_stamp.hpp"

#include <sys/stat.h>

namespace vantorelle::platform {
namespace {

std::int64_t timespec_ns(const timespec& time) {
  // Seconds are scaled to nanoseconds and the nanosecond part is added: 2 s and 5 ns give
  // 2000000005. A 64-bit count covers about 292 years either side of 1970.
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

FileStamp stamp_of(const struct stat& info) {
  return FileStamp{.device = static_cast<std::uint64_t>(info.st_dev),
                   .inode = static_cast<std::uint64_t>(info.st_ino),
                   .size = static_cast<std::uint64_t>(info.st_size),
                   .modified_ns = timespec_ns(info.st_mtim),
                   .changed_ns = timespec_ns(info.st_ctim)};
}

}  // namespace

IoResult<FileStamp> file_stamp(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::unexpected(IoError::last_os_error());
  return stamp_of(info);
}

IoResult<FileStamp> path_stamp(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(IoError::last_os_error());
  return stamp_of(info);
}

}  // namespace vantorelle::platform
