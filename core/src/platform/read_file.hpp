// Reading a whole file into memory.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "platform/io_result.hpp"

namespace vantorelle::platform {

// The file's bytes, or the OS error of opening or reading it (a directory fails with EISDIR
// rather than reading as empty).
IoResult<std::string> read_file(const std::filesystem::path& path);

// Everything the open descriptor (a pipe or a file) yields up to its end.
IoResult<std::string> read_to_end(int fd);

// The same for input that may never end (a pipe fed without limit, /dev/zero): fails with an
// InvalidData error naming `limit` as soon as more than `limit` bytes arrive, without reading on.
IoResult<std::string> read_to_end(int fd, size_t limit);

}  // namespace vantorelle::platform
