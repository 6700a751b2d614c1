// What tells one state of a file from another without reading it: the device and inode that hold
// it, its size, and the times of its last data change and last status change, to the nanosecond.
//
// A file replaced by another has a new inode or, written over in place, a new status-change time:
// the kernel sets that time on every write, and no call can set it back (restoring the
// modification time, as `cp -p` does, moves it again). Two stamps equal only while the file is
// unchanged, whatever its size and modification time say.
#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/io_result.hpp"

namespace vantorelle::platform {

struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;  // since 1970
  std::int64_t changed_ns = 0;   // since 1970

  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamp of the open file `fd`.
IoResult<FileStamp> file_stamp(int fd);

// The stamp of the file at `path`, links followed.
IoResult<FileStamp> path_stamp(const std::filesystem::path& path);

}  // namespace vantorelle::platform
