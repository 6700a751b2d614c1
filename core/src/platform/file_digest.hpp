// SHA-256 digests of files, read in 64 KiB pieces and written as 64 lower-case hexadecimal digits.
#pragma once

#include <filesystem>
#include <string>

#include "platform/io_result.hpp"

namespace vantorelle::platform {

// The digest of the open file's data from its current position.
IoResult<std::string> sha256_fd(int fd);

// The digest of the file at `path`.
IoResult<std::string> sha256_file(const std::filesystem::path& path);

}  // namespace vantorelle::platform
