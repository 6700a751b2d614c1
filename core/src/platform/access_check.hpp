// Permission tests that create nothing: whether this process may add entries to a directory,
// write to an existing file, execute a file, or enter a directory.
#pragma once

#include <filesystem>

#include "platform/io_result.hpp"

namespace vantorelle::platform {

// Whether the process may create entries in `dir` (write and search rights, judged with the
// effective ids); false for a refusal of any kind (no right, read-only file system), the error of
// the test for any other failure.
IoResult<bool> may_create_entries(const std::filesystem::path& dir);

// Whether the existing file `path` is writable by this process, in the same terms.
IoResult<bool> is_writable_file(const std::filesystem::path& path);

// A regular file this process may execute.
bool is_executable_file(const std::filesystem::path& path);

// Nothing when a child could be started in `dir`: an existing directory this process may search.
// Otherwise the error entering it would give (not found, not a directory, permission denied).
IoResult<void> check_enterable_directory(const std::filesystem::path& dir);

}  // namespace vantorelle::platform
