// The backup manifest "vantorelle-backup.json": every file of a backup with its size and SHA-256
// digest, and the rules for the relative paths it names.
//
// A path is held as its names (the components between separators), raw bytes; the manifest
// writes them joined by "/". Entries are ordered name by name, bytewise, so "a/x" sorts before
// "a-b/x" and "a/b" before "a.txt".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backup/backup_error.hpp"
#include "util/json.hpp"

namespace vantorelle {

inline constexpr std::string_view kBackupManifestName = "vantorelle-backup.json";
inline constexpr std::string_view kBackupProduct = "Vantorelle";
inline constexpr uint32_t kBackupSchemaVersion = 1;

// A path below a directory as its names, each a plain file or directory name.
using RelativePath = std::vector<std::string>;

struct BackupFile {
  std::string path;  // names joined by "/", UTF-8
  uint64_t bytes = 0;
  std::string sha256;  // 64 lower-case hexadecimal digits
  friend bool operator==(const BackupFile&, const BackupFile&) = default;
};

struct BackupManifest {
  uint32_t schema_version = kBackupSchemaVersion;
  std::string product{kBackupProduct};
  std::string product_version;
  std::vector<BackupFile> files;
  friend bool operator==(const BackupManifest&, const BackupManifest&) = default;
};

void serialize_backup_file(json::Writer& w, const BackupFile& file);

// The file's text: pretty JSON with a line feed after the closing brace.
std::string render_backup_manifest(const BackupManifest& manifest);

// The bytes of a manifest file read into a manifest; form and kinds only, values are judged by
// verification. Unknown and missing keys are refused.
json::Expected<BackupManifest> read_backup_manifest(std::string_view text);

// One name as manifest text: "backup path is not relative: {path}" for ".", ".." or an empty
// name, "backup path is not UTF-8: {path}" for bytes that are not UTF-8; {path} is `whole`.
BackupResult<std::string> convert_manifest_component(std::string_view name,
                                                     const RelativePath& whole);

// The whole path as manifest text, names converted in turn and joined by "/".
BackupResult<std::string> manifest_path_text(const RelativePath& path);

// The names a manifest's path text stands for, or nothing when the text is unsafe: empty, with a
// backslash, absolute, with a drive, starting with ".", or with ".." anywhere. Empty names and
// "." after the first name are skipped ("a//b", "a/./b" and "a/b/" are fine).
std::optional<RelativePath> safe_manifest_path(std::string_view text);

// Name by name, bytewise; a path that is a leading run of another sorts first.
bool backup_path_less(const RelativePath& a, const RelativePath& b);

// "dir/sub/file" with the platform's separator, bytes that are not UTF-8 as U+FFFD.
std::string relative_path_display(const RelativePath& path);

}  // namespace vantorelle
