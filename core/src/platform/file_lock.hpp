// An exclusive lock on a whole file that keeps other processes out of a directory.
//
// flock(2) locks belong to the open file description, so they conflict with every other open of
// the file, in this process too, and the kernel drops them when the process ends however it
// ends. (fcntl record locks would be lost as soon as any other descriptor of the same file is
// closed in this process.)
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/fd.hpp"
#include "platform/io_result.hpp"

namespace vantorelle::platform {

class DirHandle;

class FileLock {
 public:
  // Opens `path` for reading and writing (created when missing, never truncated) and locks it
  // exclusively without waiting. Nothing when another open of the file holds the lock.
  // A link at the lock's name is not followed: it fails with ELOOP.
  static IoResult<std::optional<FileLock>> try_lock(const std::filesystem::path& path);
  // The same for the file `name` in `dir`.
  static IoResult<std::optional<FileLock>> try_lock(const DirHandle& dir, std::string_view name);

  FileLock(FileLock&&) noexcept = default;
  FileLock& operator=(FileLock&&) noexcept = default;
  // Unlocks (a failure changes nothing: closing releases the lock anyway) and closes.
  ~FileLock();

  // Makes `text` the whole content of the locked file.
  IoResult<void> replace_content(std::string_view text);

 private:
  explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

}  // namespace vantorelle::platform
