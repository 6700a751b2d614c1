// Proving that a directory holds exactly what a backup manifest describes.
#pragma once

#include <filesystem>

#include "backup/backup_error.hpp"
#include "backup/manifest.hpp"

namespace vantorelle {

// Checks the manifest's schema and product, then each entry in manifest order (a safe path, not a
// repeat, a regular file reached without following any link, of the recorded size and digest),
// then that no other file lies below `dir` ("backup contains files not described by its
// manifest: {files}", naming the first ten and counting the rest). The first failure is returned;
// nothing is written.
BackupResult<void> verify_backup_contents(const std::filesystem::path& dir,
                                          const BackupManifest& manifest);

}  // namespace vantorelle
