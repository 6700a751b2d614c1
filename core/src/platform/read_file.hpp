// Reading a whole file into memory.
#pragma once

#include <filesystem>
#include <string>

#include "platform/dir_handle.hpp"
#include "platform/io_result.hpp"

namespace vantorelle::platform {

// The file's bytes, or the OS error of opening or reading it (a directory fails with EISDIR
// rather than reading as empty).
IoResult<std::string> read_file(const std::filesystem::path& path);

// The same for a file the user or another program may have replaced by something else: only a
// regular file is read. A symbolic link as the last part of `path` fails (is_symlink_error()), and
// so does a FIFO, a device or a directory (is_not_regular_error()), without ever blocking on it.
IoResult<std::string> read_regular_file(const std::filesystem::path& path);

// Everything the open descriptor (a pipe or a file) yields up to its end.
IoResult<std::string> read_to_end(int fd);

}  // namespace vantorelle::platform
