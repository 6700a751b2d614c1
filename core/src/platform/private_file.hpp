// Files that only this user may read, created afresh in shared directories such as /tmp.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/io_result.hpp"

namespace vantorelle::platform {

// Creates `path` as a new file with mode 0600 and writes `data` into it. Whatever is already at
// `path` is removed first, never followed: a link planted there by another user cannot redirect
// the write (and in a sticky directory cannot even be removed, which fails the call). A file
// whose write fails is removed again.
IoResult<void> write_private_file(const std::filesystem::path& path, std::string_view data);

}  // namespace vantorelle::platform
