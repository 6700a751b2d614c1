// Reading a whole file that must be UTF-8 text (specifications, pairings files, opening lists).
#pragma once

#include <filesystem>
#include <string>

#include "platform/io_result.hpp"

namespace vantorelle::platform {

// The file's text, the OS error of reading it, or invalid_utf8_error() when its bytes are not
// UTF-8.
IoResult<std::string> read_utf8_file(const std::filesystem::path& path);

// The same for a file the program names itself, read as read_own_file() does (no link followed).
IoResult<std::string> read_own_utf8_file(const std::filesystem::path& path);

// The InvalidData error of text that is not UTF-8: "stream did not contain valid UTF-8".
IoError invalid_utf8_error();

}  // namespace vantorelle::platform
