// Filling a backup's staging directory: every file of the tournament directory copied, made
// durable and described in the manifest.
#pragma once

#include <filesystem>
#include <string_view>

#include "backup/backup_error.hpp"
#include "backup/manifest.hpp"

namespace vantorelle {

// Copies every file that the walk lists below `source` into the existing, empty `staging`
// directory (links and special files refused, directories recreated as needed), records each
// copy's size and digest, writes the manifest (naming `product_version`) as the last file, and
// syncs every copied file and every staging directory. Returns the manifest written.
BackupResult<BackupManifest> stage_backup(const std::filesystem::path& source,
                                          const std::filesystem::path& staging,
                                          std::string_view product_version);

}  // namespace vantorelle
