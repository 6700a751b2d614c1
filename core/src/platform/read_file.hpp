// Reading a whole file into memory.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "error.hpp"

namespace vantorelle::platform {

// The file's bytes, or the OS error of opening or reading it (a directory fails with EISDIR
// rather than reading as empty).
std::expected<std::string, IoError> read_file(const std::filesystem::path& path);

}  // namespace vantorelle::platform
