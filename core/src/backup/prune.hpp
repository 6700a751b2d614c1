// Pruning the archived event logs of an output directory: deleting all but the newest N and
// compressing the rest with gzip, or in a dry run only saying so.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "backup/backup_error.hpp"

namespace vantorelle {

struct PruneRequest {
  std::optional<uint64_t> keep{};  // keep the newest N archives
  bool gzip = false;
  bool dry_run = false;
};

// Receives each report line, without its line feed.
using PruneLineSink = std::function<void(std::string_view)>;

// Works archive by archive, oldest first, and never rolls back. A compressed copy is written
// under a hidden temporary name that is never taken for an archive, synced and moved into place
// before its archive is deleted; a failed compression removes the temporary file and leaves the
// archive as it was; such temporary files that a killed run left behind are removed first (not in
// a dry run). Failures: "{dir} is not a directory"; "{dir} is not a run directory: it holds no
// config.toml, events.jsonl or archived event log", before anything is touched; the OS error
// under "deleting {path}" or "compressing {path}".
BackupResult<void> prune_archives(const std::filesystem::path& dir, const PruneRequest& request,
                                  const PruneLineSink& print);

// "999 B", "1.0 KB", "1.5 MB", "2.0 GB": decimal units, one decimal above bytes.
std::string format_archive_size(uint64_t bytes);

}  // namespace vantorelle
