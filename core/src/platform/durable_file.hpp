// Making file contents and directory entries survive a power loss.
//
// A file's data reaches the disk only when it is synced, and a new, renamed or removed directory
// entry only when its directory is synced: a log that was created or an archive that was moved
// aside could otherwise vanish with a crash even though its data was synced.
#pragma once

#include <filesystem>

#include "platform/io_result.hpp"

namespace vantorelle::platform {

// The file's written data (and its size) on disk.
IoResult<void> sync_file_data(int fd);

// The directory's entries on disk.
IoResult<void> sync_directory(const std::filesystem::path& dir);

// rename(2), then a sync of the directory that holds `to`.
IoResult<void> rename_durably(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes a file or an empty directory, then syncs the directory that held it.
IoResult<void> remove_durably(const std::filesystem::path& path);

}  // namespace vantorelle::platform
