/*
 * Checks a backup directory against its manifest. verify_backup_contents turns each entry's text
 * into path names, rejects repeats, and opens each file name by name from the root, so a link
 * anywhere on the way counts as a wrong entry; the size is compared before the digest is read. The
 * verified names are then sorted and compared with a fresh listing of the directory, and any
 * listed file the manifest lacks is named in the error.
 */
#include "backup/verify.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "backup/file_walk.hpp"
#include "platform/file_digest.hpp"
#include "platform/dir_handle.hpp"

namespace vantorelle {
namespace {

BackupError missing(const BackupFile& entry, IoError cause) {
  return BackupError::context(fmt::format("backup file is missing: {}", entry.path),
                              std::move(cause));
}

BackupError not_regular(const BackupFile& entry) {
  return BackupError{fmt::format("backup entry is not a regular file: {}", entry.path)};
}

BackupError failed(const BackupFile& entry) {
  return BackupError{fmt::format("backup file failed verification: {}", entry.path)};
}

// The failure for a name that could not be opened: a link on the way is no regular file, any
// other fault leaves the entry missing.
BackupError open_failure(const BackupFile& entry, const IoError& error) {
  // A link or special file at any step is reported as not regular rather than missing, so the
  // message points at the entry's type instead of its absence.
  if (platform::is_symlink_error(error) || platform::is_not_regular_error(error)) {
    return not_regular(entry);
  }
  return missing(entry, error);
}

// The entry's file, opened one name at a time from the backup's top without following links.
BackupResult<platform::OpenedFile> open_entry(const platform::DirHandle& root,
                                              const RelativePath& names, const BackupFile& entry) {
  std::optional<platform::DirHandle> below;
  // Every name but the last is a directory: for {"logs","a.jsonl"} it opens logs from the root,
  // then a.jsonl as a regular file; a single name is opened directly from the root.
  for (size_t i = 0; i + 1 < names.size(); ++i) {
    const platform::DirHandle& here = below ? *below : root;
    auto next = here.open_child(names[i]);
    if (!next) return std::unexpected(open_failure(entry, next.error()));
    below = std::move(*next);
  }
  const platform::DirHandle& parent = below ? *below : root;
  auto file = parent.open_regular(names.back());
  if (!file) return std::unexpected(open_failure(entry, file.error()));
  return std::move(*file);
}

BackupResult<void> verify_entry(const platform::DirHandle& root, const RelativePath& names,
                                const BackupFile& entry) {
  auto file = open_entry(root, names, entry);
  if (!file) return std::unexpected(std::move(file.error()));
  // The recorded size is compared first, which rejects a truncated or grown file without reading
  // it; a read failure while hashing is reported as an I/O error, not as failed verification.
  if (file->size != entry.bytes) return std::unexpected(failed(entry));
  auto digest = platform::sha256_fd(file->fd.get());
  if (!digest) return std::unexpected(BackupError::io(digest.error()));
  if (*digest != entry.sha256) return std::unexpected(failed(entry));
  return {};
}

// Files named in a message: this many at the most, then how many more there are.
constexpr size_t kUndescribedFilesNamed = 10;

std::string undescribed_files_text(const std::vector<RelativePath>& files) {
  std::string text;
  for (size_t i = 0; i < files.size() && i < kUndescribedFilesNamed; ++i) {
    if (i > 0) text += ", ";
    text += relative_path_display(files[i]);
  }
  // With 13 extra files the first ten are named and " and 3 more" follows; with ten or fewer
  // nothing is added.
  if (files.size() > kUndescribedFilesNamed) text += fmt::format(" and {} more", files.size() - kUndescribedFilesNamed);
  return text;
}

}  // namespace

BackupResult<void> verify_backup_contents(const std::filesystem::path& dir,
                                          const BackupManifest& manifest) {
  if (manifest.schema_version != kBackupSchemaVersion || manifest.product != kBackupProduct) {
    return std::unexpected(BackupError{"unsupported backup manifest"});
  }
  auto root = platform::DirHandle::open(dir);
  if (!root) return std::unexpected(BackupError::io(root.error()));
  std::set<RelativePath> seen;
  std::vector<RelativePath> described;
  for (const BackupFile& entry : manifest.files) {
    auto names = safe_manifest_path(entry.path);
    if (!names) {
      return std::unexpected(
          BackupError{fmt::format("unsafe backup manifest path: {}", entry.path)});
    }
    // Repeats are caught before the file is checked, so a repeated entry fails even when its file
    // matches.
    if (!seen.insert(*names).second) {
      return std::unexpected(
          BackupError{fmt::format("duplicate backup manifest path: {}", entry.path)});
    }
    if (auto verified = verify_entry(*root, *names, entry); !verified) return verified;
    described.push_back(std::move(*names));
  }
  auto found = list_backup_tree(dir, *root);
  if (!found) return std::unexpected(std::move(found.error()));
  // set_difference needs both lists in backup_path_less order, so the listing must already come in
  // that order and the described names are sorted to match before they are compared.
  std::ranges::sort(described, backup_path_less);
  if (described != *found) {
    // Every described file was found above, so what differs is what the manifest leaves out.
    std::vector<RelativePath> extra;
    std::ranges::set_difference(*found, described, std::back_inserter(extra), backup_path_less);
    return std::unexpected(BackupError{
        fmt::format("backup contains files not described by its manifest: {}", undescribed_files_text(extra))});
  }
  return {};
}

}  // namespace vantorelle
