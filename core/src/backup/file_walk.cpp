/*
 * Checks that a directory looks like a tournament directory, and walks a directory tree through
 * open directory handles, collecting each regular file's path as a list of names. list_backup_tree
 * starts the recursive list_backup_files at the root with an empty prefix, which is how
 * skipped_at_top tells the root's own lock and manifest files from files of the same name deeper
 * down, and then sorts the result. The walk stops at the first symbolic link, special file or I/O
 * failure, and full_path_text rebuilds a displayable path for those messages.
 */
#include "backup/file_walk.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "log/event_sink.hpp"
#include "log/output_lock.hpp"
#include "platform/file_io.hpp"
#include "platform/file_ops.hpp"
#include "platform/path_text.hpp"
#include "util/sha256.hpp"

namespace vantorelle {
namespace {

constexpr std::string_view kRunConfigFileName = "config.toml";

// An empty prefix means the entries being listed belong to the root, so a subdirectory's file with
// one of these names is still backed up.
bool skipped_at_top(const RelativePath& prefix, std::string_view name) {
  return prefix.empty() && (name == kLockFileName || name == kBackupManifestName);
}

std::string full_path_text(const std::filesystem::path& root, const RelativePath& path) {
  std::filesystem::path full = root;
  for (const std::string& name : path) full /= name;
  return path_display(full);
}

}  // namespace

BackupResult<void> check_tournament_dir(const std::filesystem::path& dir) {
  for (std::string_view name : {kRunConfigFileName, kEventLogFileName}) {
    std::error_code ec;
    // The error code keeps a failed status check from throwing; any failure counts as the file
    // being missing. The names are tested in array order, so when both are absent the config file
    // is the one named.
    if (!std::filesystem::is_regular_file(dir / name, ec)) {
      return std::unexpected(BackupError{
          fmt::format("{} is not a tournament directory: missing {}", path_display(dir), name)});
    }
  }
  return {};
}

BackupResult<void> list_backup_files(const std::filesystem::path& root_path,
                                     const platform::DirHandle& dir, const RelativePath& prefix,
                                     std::vector<RelativePath>& out) {
  auto entries = dir.entries();
  if (!entries) return std::unexpected(BackupError::io(entries.error()));
  for (platform::DirEntry& entry : *entries) {
    if (skipped_at_top(prefix, entry.name)) continue;
    RelativePath path = prefix;
    path.push_back(std::move(entry.name));
    switch (entry.kind) {
      case platform::EntryKind::Symlink:
        return std::unexpected(BackupError{
            fmt::format("backup refuses symbolic links: {}", full_path_text(root_path, path))});
      case platform::EntryKind::Other:
        return std::unexpected(BackupError{
            fmt::format("backup refuses special files: {}", full_path_text(root_path, path))});
      case platform::EntryKind::Directory: {
        // The directory is opened through its parent's handle by its last name, not by a rebuilt
        // full path.
        auto child = dir.open_child(path.back());
        if (!child) {
          // An open can still fail on a symbolic link even though the listing said directory, for
          // example when the entry changed in between. That case gets the same refusal as a listed
          // link.
          if (platform::is_symlink_error(child.error())) {
            return std::unexpected(BackupError{
                fmt::format("backup refuses symbolic links: {}", full_path_text(root_path, path))});
          }
          return std::unexpected(BackupError::io(child.error()));
        }
        // A failure deeper down returns at once, leaving whatever was already appended in `out`.
        if (auto walked = list_backup_files(root_path, *child, path, out); !walked) return walked;
        break;
      }
      case platform::EntryKind::Regular:
        out.push_back(std::move(path));
        break;
    }
  }
  return {};
}

BackupResult<std::vector<RelativePath>> list_backup_tree(const std::filesystem::path& root_path,
                                                         const platform::DirHandle& root) {
  std::vector<RelativePath> files;
  if (auto walked = list_backup_files(root_path, root, {}, files); !walked) {
    return std::unexpected(std::move(walked.error()));
  }
  // Sorting here makes the result independent of the order the directory listings happened to
  // give.
  std::ranges::sort(files, backup_path_less);
  return files;
}

}  // namespace vantorelle
