// What a backup consists of: the test for a tournament directory, the walk that lists every file
// below a directory, and the SHA-256 digest of one file.
#pragma once

#include <filesystem>
#include <string>

#include "backup/backup_error.hpp"
#include "backup/manifest.hpp"
#include "platform/dir_handle.hpp"
#include "util/sha256.hpp"

namespace vantorelle {

// Both "config.toml" and "events.jsonl" must be regular files (links followed), else
// "{dir} is not a tournament directory: missing {name}" naming the first that is not.
BackupResult<void> check_tournament_dir(const std::filesystem::path& dir);

// Appends every file below `dir` to `out` by its path relative to the walk's root, in listing
// order (callers sort). The root's own "vantorelle.lock" and "vantorelle-backup.json" are skipped
// whatever they are. A symbolic link anywhere ends the walk with
// "backup refuses symbolic links: {path}", and a FIFO, socket or device with
// "backup refuses special files: {path}", {path} being the entry's full path under `root_path`.
BackupResult<void> list_backup_files(const std::filesystem::path& root_path,
                                     const platform::DirHandle& dir, const RelativePath& prefix,
                                     std::vector<RelativePath>& out);

// The same from the root itself: every file of the tree, sorted name by name.
BackupResult<std::vector<RelativePath>> list_backup_tree(const std::filesystem::path& root_path,
                                                         const platform::DirHandle& root);

}  // namespace vantorelle
