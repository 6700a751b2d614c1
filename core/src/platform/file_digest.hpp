// SHA-256 digests of files, read in 64 KiB pieces and written as 64 lower-case hexadecimal digits.
// A stop requested through `stop` ends the reading between two pieces with an Interrupted error,
// so that a digest of a large file can be given up at once.
#pragma once

#include <filesystem>
#include <stop_token>
#include <string>

#include "platform/io_result.hpp"

namespace vantorelle::platform {

// The digest of the open file's data from its current position.
IoResult<std::string> sha256_fd(int fd, std::stop_token stop = {});

// The digest of the file at `path`.
IoResult<std::string> sha256_file(const std::filesystem::path& path, std::stop_token stop = {});

}  // namespace vantorelle::platform
