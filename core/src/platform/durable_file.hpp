// Making file contents and directory entries survive a power loss.
//
// A file's data reaches the disk only when it is synced, and a new, renamed or removed directory
// entry only when its directory is synced: a log that was created or an archive that was moved
// aside could otherwise vanish with a crash even though its data was synced.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/io_result.hpp"

namespace vantorelle::platform {

// The file's written data (and its size) on disk.
IoResult<void> sync_file_data(int fd);

// The directory's entries on disk.
IoResult<void> sync_directory(const std::filesystem::path& dir);

// rename(2), then a sync of the directory that holds `to`.
IoResult<void> rename_durably(const std::filesystem::path& from, const std::filesystem::path& to);

// rename_durably without the sync of the directory: for a caller that syncs the directory itself,
// before anything relies on the new name, and so saves one sync.
IoResult<void> rename_unsynced(const std::filesystem::path& from, const std::filesystem::path& to);

// Replaces the file at `target` with `data` so that a crash leaves either the old content or the
// new, never a torn file: written to `staging` (a sibling in the same directory), synced, then
// renamed over `target`. Whatever was at `staging` before, a crash's leftover or a planted link,
// is removed first rather than written through.
IoResult<void> replace_file_durably(const std::filesystem::path& target,
                                    const std::filesystem::path& staging, std::string_view data);

// Writes `data` to `staging` and syncs it, without giving it another name: the first half of
// replace_file_atomically, for a caller that has work to do before the file takes its place.
// Whatever was at `staging` before, a crash's leftover or a planted link, is removed first.
IoResult<void> stage_file(const std::filesystem::path& staging, std::string_view data);

// replace_file_durably without the sync of the directory: for a caller that syncs the directory
// itself, before anything relies on the new file, and so saves one sync.
IoResult<void> replace_file_atomically(const std::filesystem::path& target,
                                       const std::filesystem::path& staging, std::string_view data);

// Removes a file or an empty directory, then syncs the directory that held it.
IoResult<void> remove_durably(const std::filesystem::path& path);

}  // namespace vantorelle::platform
