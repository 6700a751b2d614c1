/*
 * Copies a tournament directory into a staging directory for a backup. stage_backup lists the
 * source tree, then for each file reaches its parent directory in both trees, reusing those
 * handles while consecutive files share a parent and creating missing staging directories. It
 * copies and syncs each file's data and hashes the copy to build its manifest entry. The manifest
 * is written only after every copy succeeded, and the staging directories are synced last, each
 * parent and then the root.
 */
#include "backup/stage.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "backup/file_walk.hpp"
#include "platform/dir_handle.hpp"
#include "platform/durable_file.hpp"
#include "platform/fd.hpp"
#include "platform/file_digest.hpp"
#include "platform/file_io.hpp"
#include "platform/file_ops.hpp"
#include "platform/path_text.hpp"

namespace vantorelle {
namespace {

// Precondition: path is not empty. {"logs","day1","a.jsonl"} gives {"logs","day1"}; a file at the
// top gives the empty path, which descend maps to the root.
RelativePath parent_of(const RelativePath& path) {
  return RelativePath(path.begin(), path.end() - 1);
}

// Whether descend makes each missing directory on the way first (the staging tree holds only
// what we made), or finds every one there already.
enum class MissingDirs { Refuse, Create };

// The directory `path` below `root`, reached without following links.
platform::IoResult<platform::DirHandle> descend(const platform::DirHandle& root,
                                                const RelativePath& path, MissingDirs missing) {
  std::optional<platform::DirHandle> here;
  for (const std::string& name : path) {
    const platform::DirHandle& parent = here ? *here : root;
    // AlreadyExists is accepted, so a directory made for an earlier file, or shared by sibling
    // files, is simply opened again.
    if (missing == MissingDirs::Create) {
      auto made = parent.make_child(name);
      if (!made && made.error().kind() != IoError::Kind::AlreadyExists) {
        return std::unexpected(made.error());
      }
    }
    auto next = parent.open_child(name);
    if (!next) return std::unexpected(next.error());
    here = std::move(*next);
  }
  // An empty path means the root itself; opening "." gives a separate handle the caller can own
  // while root stays with its owner.
  if (here) return std::move(*here);
  return root.open_child(".");
}

// The source and staging directories of the file being copied, kept while files of one
// directory follow each other.
struct OpenParents {
  RelativePath path;
  std::optional<platform::DirHandle> source;
  std::optional<platform::DirHandle> staging;
};

std::string copying(const std::filesystem::path& source, const RelativePath& path) {
  std::filesystem::path full = source;
  for (const std::string& name : path) full /= name;
  return fmt::format("copying {}", path_display(full));
}

platform::IoResult<void> copy_durably(const platform::DirHandle& from,
                                      const platform::DirHandle& to, const std::string& name) {
  // Only a regular file is opened from the source. Only the copy's data is synced here; its
  // directory entry is made durable later by sync_tree.
  auto in = from.open_regular(name);
  if (!in) return std::unexpected(in.error());
  auto out = to.create_file(name);
  if (!out) return std::unexpected(out.error());
  if (auto copied = platform::copy_file_data(in->fd.get(), out->get()); !copied) {
    return std::unexpected(copied.error());
  }
  return platform::sync_file_data(out->get());
}

BackupResult<BackupFile> copy_entry(const std::filesystem::path& source, const RelativePath& path,
                                    const platform::DirHandle& from,
                                    const platform::DirHandle& to) {
  const std::string& name = path.back();
  if (auto copied = copy_durably(from, to, name); !copied) {
    return std::unexpected(BackupError::context(copying(source, path), copied.error()));
  }
  // Size and digest come from the copy reopened in staging, not from the source, so the manifest
  // records the bytes that actually landed in the backup.
  auto text = manifest_path_text(path);
  if (!text) return std::unexpected(std::move(text.error()));
  auto copy = to.open_regular(name);
  if (!copy) return std::unexpected(BackupError::io(copy.error()));
  auto digest = platform::sha256_fd(copy->fd.get());
  if (!digest) return std::unexpected(BackupError::io(digest.error()));
  return BackupFile{std::move(*text), copy->size, std::move(*digest)};
}

platform::IoResult<void> write_manifest(const platform::DirHandle& staging,
                                        const BackupManifest& manifest) {
  // The manifest sits at the staging root under kBackupManifestName; like the copies, only its
  // data is synced here, and the root's sync in sync_tree covers its entry.
  auto file = staging.create_file(kBackupManifestName);
  if (!file) return std::unexpected(file.error());
  if (auto written = platform::write_all(file->get(), render_backup_manifest(manifest)); !written) {
    return written;
  }
  return platform::sync_file_data(file->get());
}

// Every directory of the staging tree synced, so the entries of the copies survive a crash.
platform::IoResult<void> sync_tree(const platform::DirHandle& root,
                                   const std::vector<RelativePath>& files) {
  // Every proper prefix of a file path is a directory: {"a","b","f"} yields {"a"} and {"a","b"}.
  // Sorting and unique drop repeats from sibling files; the empty prefix is skipped because the
  // root is synced separately, last.
  std::vector<RelativePath> dirs;
  for (const RelativePath& file : files) {
    for (size_t n = 1; n < file.size(); ++n) dirs.emplace_back(file.begin(), file.begin() + n);
  }
  std::ranges::sort(dirs);
  auto [first, last] = std::ranges::unique(dirs);
  dirs.erase(first, last);
  for (const RelativePath& dir : dirs) {
    // Refuse suffices: stage_backup already created every one of these directories.
    auto handle = descend(root, dir, MissingDirs::Refuse);
    if (!handle) return std::unexpected(handle.error());
    if (auto synced = handle->sync(); !synced) return synced;
  }
  return root.sync();
}

}  // namespace

BackupResult<BackupManifest> stage_backup(const std::filesystem::path& source,
                                          const std::filesystem::path& staging,
                                          std::string_view product_version) {
  auto source_root = platform::DirHandle::open(source);
  if (!source_root) return std::unexpected(BackupError::io(source_root.error()));
  auto staging_root = platform::DirHandle::open(staging);
  if (!staging_root) return std::unexpected(BackupError::io(staging_root.error()));
  auto files = list_backup_tree(source, *source_root);
  if (!files) return std::unexpected(std::move(files.error()));

  BackupManifest manifest;
  manifest.product_version = std::string(product_version);
  OpenParents parents;
  for (const RelativePath& path : *files) {
    RelativePath parent = parent_of(path);
    // The first file always descends because no source handle is open yet; later files reuse the
    // handles while their parent stays the same.
    if (!parents.source || parents.path != parent) {
      auto from = descend(*source_root, parent, MissingDirs::Refuse);
      // A source directory that cannot be reached is reported under the file being copied, as
      // "copying {path}".
      if (!from) return std::unexpected(BackupError::context(copying(source, path), from.error()));
      auto to = descend(*staging_root, parent, MissingDirs::Create);
      if (!to) return std::unexpected(BackupError::io(to.error()));
      parents = OpenParents{std::move(parent), std::move(*from), std::move(*to)};
    }
    auto entry = copy_entry(source, path, *parents.source, *parents.staging);
    if (!entry) return std::unexpected(std::move(entry.error()));
    manifest.files.push_back(std::move(*entry));
  }
  // Reached only when every copy succeeded, so an earlier failure returns with no manifest in
  // staging.
  if (auto written = write_manifest(*staging_root, manifest); !written) {
    return std::unexpected(BackupError::io(written.error()));
  }
  if (auto synced = sync_tree(*staging_root, *files); !synced) {
    return std::unexpected(BackupError::io(synced.error()));
  }
  return manifest;
}

}  // namespace vantorelle
