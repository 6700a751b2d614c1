// Archived event logs: "events-{local time %Y%m%d-%H%M%S}.jsonl" beside the live log, with
// "-2", "-3", ... before ".jsonl" when several are made within one second, and ".gz" added when
// log pruning compresses one.
//
// Archive order is by time stamp and then by counter (none, 2, 3, ..., 10 in numeric order); a
// compressed archive sorts with its uncompressed name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"

namespace vantorelle {

struct ArchivedLog {
  std::filesystem::path path;
  uint64_t size = 0;  // bytes; 0 when the size cannot be read
  friend bool operator==(const ArchivedLog&, const ArchivedLog&) = default;
};

struct ArchiveSortKey {
  std::string stamp;
  uint32_t counter = 0;
  friend bool operator==(const ArchiveSortKey&, const ArchiveSortKey&) = default;
  friend auto operator<=>(const ArchiveSortKey&, const ArchiveSortKey&) = default;
};

// Moves the directory's events.jsonl to the first free archive name for the current local time
// and returns the new path.
Result<std::filesystem::path> archive_event_log(const std::filesystem::path& dir);

// The same with the time stamp given ("20260101-093000").
Result<std::filesystem::path> archive_event_log(const std::filesystem::path& dir,
                                                std::string_view stamp);

// Whether `name` is one this program gives an archive: "events-YYYYMMDD-HHMMSS", an optional
// clash counter "-N" (N from 2 on), ".jsonl", and ".gz" once compressed. Anything else that merely
// starts with "events-" is a user's file, never listed, pruned or deleted.
bool is_archive_name(std::string_view name);

// The archives of `dir` (regular files, not links, with archive names), oldest first; entries of
// equal key keep the listing's order. An unreadable directory gives none.
std::vector<ArchivedLog> list_archived_logs(const std::filesystem::path& dir);

ArchiveSortKey archive_sort_key(const std::filesystem::path& path);

// Whether `a` sorts before `b`.
bool compare_archive_names(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace vantorelle
