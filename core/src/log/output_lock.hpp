// OutputLock: one process at a time in an output directory.
//
// The lock file "vantorelle.lock" holds the holder's process id and a line end; it stays in the
// directory after the holder is gone (the next holder rewrites it). The lock ends with the
// OutputLock or with the process, however the process ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "error.hpp"
#include "platform/file_lock.hpp"

namespace vantorelle {

// The lock file's name within an output directory.
inline constexpr std::string_view kLockFileName = "vantorelle.lock";

class OutputLock {
 public:
  OutputLock(std::filesystem::path path, platform::FileLock file)
      : path_(std::move(path)), file_(std::move(file)) {}
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  platform::FileLock file_;
};

// Creates the directory when missing and takes its lock without waiting, but for up to two
// seconds while the process the lock file names is gone (a child of it may hold the lock until
// it ends or starts its own program). When another process holds it: the I/O error "another Vantorelle process (PID {}) is using '{}'; wait for it to
// finish or choose another output directory" with the holder's id ("unknown" when the lock file
// holds none) and `dir` as given.
Result<OutputLock> lock_output_dir(const std::filesystem::path& dir);

// Whether a failure of lock_output_dir() is the lock being held by another process (which may
// let go of it later), not a failure to make or open the lock file.
bool is_held_elsewhere(const CoreError& error);

// The process id in a lock file's text: a u32 in decimal with blanks around it and an optional
// "+" before it.
std::optional<uint32_t> parse_lock_pid(std::string_view text);

}  // namespace vantorelle
