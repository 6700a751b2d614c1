// The longest names the file system takes: longer ones fail with "File name too long".
#pragma once

#include <limits.h>

#include <cstddef>

namespace vantorelle::platform {

// Bytes of one component of a path (a file or directory name).
inline constexpr std::size_t kMaxFileNameBytes = NAME_MAX;
// Bytes of a whole path as it is handed to the system, without its terminating NUL.
inline constexpr std::size_t kMaxPathBytes = PATH_MAX - 1;

}  // namespace vantorelle::platform
