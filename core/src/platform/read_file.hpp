// Reading a whole file into memory.
#pragma once

#include <filesystem>
#include <string>

#include "platform/io_result.hpp"

namespace vantorelle::platform {

// The file's bytes, or the OS error of opening or reading it (a directory fails with EISDIR
// rather than reading as empty).
IoResult<std::string> read_file(const std::filesystem::path& path);

// Everything the open descriptor (a pipe or a file) yields up to its end.
IoResult<std::string> read_to_end(int fd);

}  // namespace vantorelle::platform
