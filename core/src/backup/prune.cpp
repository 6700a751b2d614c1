#include "backup/prune.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "backup/gzip_stream.hpp"
#include "log/archives.hpp"
#include "log/event_sink.hpp"
#include "platform/durable_file.hpp"
#include "platform/file_io.hpp"
#include "platform/file_ops.hpp"
#include "platform/leftovers.hpp"
#include "platform/path_text.hpp"
#include "platform/process_id.hpp"

namespace vantorelle {
namespace {

std::string name_of(const std::filesystem::path& path) {
  std::filesystem::path name = path.filename();
  return path_display(name.empty() ? path : name);
}

std::filesystem::path compressed_path(const std::filesystem::path& archive) {
  std::filesystem::path target = archive;
  target += ".gz";
  return target;
}

// Whether `dir` holds the files every run writes: its specification or its event log.
bool holds_run_files(const std::filesystem::path& dir) {
  std::error_code ec;
  return std::filesystem::is_regular_file(dir / "config.toml", ec) ||
         std::filesystem::is_regular_file(dir / kEventLogFileName, ec);
}

constexpr std::string_view kPartialMark = ".partial-";

// A name that starts with a dot and ends in neither ".jsonl" nor ".gz", so listing never takes it
// for an archive, even when a crash leaves it behind.
std::filesystem::path temporary_path(const std::filesystem::path& compressed) {
  return compressed.parent_path() / fmt::format(".{}{}{}", compressed.filename().string(),
                                                kPartialMark, platform::current_process_id());
}

// The compressed copies that a killed prune left half-written: ".{archive}.gz.partial-{pid}",
// regular files of a run no longer going.
void remove_stale_partials(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const size_t mark = name.rfind(kPartialMark);
    if (!name.starts_with('.') || mark == std::string::npos) continue;
    const std::string_view compressed = std::string_view(name).substr(1, mark - 1);
    if (!compressed.ends_with(".gz") || !is_archive_name(compressed)) continue;
    platform::remove_if_stale_leftover(*it,
                                       std::string_view(name).substr(0, mark + kPartialMark.size()),
                                       std::filesystem::file_type::regular);
  }
}

// Removes a half-made file; one that cannot be removed is a leftover the next prune clears.
void discard_file(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// The compressed copy, complete and on disk, under `temporary`; returns its size.
platform::IoResult<uint64_t> write_compressed(const std::filesystem::path& archive,
                                              const std::filesystem::path& temporary) {
  auto in = platform::open_own_file_for_reading(archive);
  if (!in) return std::unexpected(in.error());
  auto out = platform::create_new_file(temporary);
  if (!out) return std::unexpected(out.error());
  auto result = [&]() -> platform::IoResult<uint64_t> {
    if (auto done = gzip_stream(in->get(), out->get()); !done) return std::unexpected(done.error());
    if (auto synced = platform::sync_file_data(out->get()); !synced) {
      return std::unexpected(synced.error());
    }
    return platform::file_size(out->get());
  }();
  if (!result) discard_file(temporary);
  return result;
}

// Returns the compressed size.
platform::IoResult<uint64_t> compress_archive(const std::filesystem::path& archive,
                                              const std::filesystem::path& compressed) {
  const std::filesystem::path temporary = temporary_path(compressed);
  auto size = write_compressed(archive, temporary);
  if (!size) return size;
  if (auto moved = platform::rename_durably(temporary, compressed); !moved) {
    discard_file(temporary);
    return std::unexpected(moved.error());
  }
  if (auto removed = platform::remove_durably(archive); !removed) {
    return std::unexpected(removed.error());
  }
  return size;
}

// Whether `compressed` holds exactly the bytes of `archive`.
platform::IoResult<bool> compressed_copy_is_complete(const std::filesystem::path& archive,
                                                     const std::filesystem::path& compressed) {
  auto gz = platform::open_own_file_for_reading(compressed);
  if (!gz) return std::unexpected(gz.error());
  auto plain = platform::open_own_file_for_reading(archive);
  if (!plain) return std::unexpected(plain.error());
  return gzip_holds(gz->get(), plain->get());
}

// A compression killed after its copy was moved into place leaves one archive under two names,
// "X.jsonl" and "X.jsonl.gz", side by side in the listing's order. Counted as two, the next
// `--keep` would delete a kept archive. The complete copy wins: the plain file goes (a dry run
// only says so). A compressed file that does not hold the plain one's bytes is no work of ours,
// so nothing is decided for the user.
BackupResult<void> finish_interrupted_compressions(std::vector<ArchivedLog>& archives,
                                                   const PruneRequest& request,
                                                   const PruneLineSink& print) {
  for (size_t i = 0; i + 1 < archives.size(); ++i) {
    // Equal keys keep the directory's order, so either name may come first.
    size_t plain_at = i;
    if (archives[i].path.extension() == ".gz") plain_at = i + 1;
    const std::filesystem::path plain = archives[plain_at].path;
    const std::filesystem::path compressed = archives[plain_at == i ? i + 1 : i].path;
    if (compressed != compressed_path(plain)) continue;
    auto complete = compressed_copy_is_complete(plain, compressed);
    if (!complete) {
      return std::unexpected(BackupError::context(
          fmt::format("comparing {} with {}", path_display(compressed), path_display(plain)),
          complete.error()));
    }
    if (!*complete) {
      return std::unexpected(BackupError{fmt::format(
          "{} and {} are one archive but hold different data: keep the right one, remove the "
          "other and prune again",
          path_display(plain), path_display(compressed))});
    }
    print(fmt::format("{}finish  {} -> {}  (an interrupted compression)",
                      request.dry_run ? "would " : "", name_of(plain), name_of(compressed)));
    if (!request.dry_run) {
      if (auto removed = platform::remove_durably(plain); !removed) {
        return std::unexpected(
            BackupError::context(fmt::format("deleting {}", path_display(plain)), removed.error()));
      }
    }
    archives.erase(archives.begin() + static_cast<std::ptrdiff_t>(plain_at));
  }
  return {};
}

}  // namespace

std::string format_archive_size(uint64_t bytes) {
  const double value = static_cast<double>(bytes);
  if (bytes >= 1000000000) return fmt::format("{:.1f} GB", value / 1e9);
  if (bytes >= 1000000) return fmt::format("{:.1f} MB", value / 1e6);
  if (bytes >= 1000) return fmt::format("{:.1f} KB", value / 1e3);
  return fmt::format("{} B", bytes);
}

BackupResult<void> prune_archives(const std::filesystem::path& dir, const PruneRequest& request,
                                  const PruneLineSink& print) {
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) {
    return std::unexpected(BackupError{fmt::format("{} is not a directory", path_display(dir))});
  }
  std::vector<ArchivedLog> archives = list_archived_logs(dir);
  // A mistyped path must not be searched and cleaned as if it held a run's logs.
  if (archives.empty() && !holds_run_files(dir)) {
    return std::unexpected(BackupError{fmt::format(
        "{} is not a run directory: it holds no config.toml, {} or archived event log",
        path_display(dir), kEventLogFileName)});
  }
  if (!request.dry_run) remove_stale_partials(dir);
  if (auto finished = finish_interrupted_compressions(archives, request, print); !finished) {
    return finished;
  }
  if (archives.empty()) {
    print(fmt::format("{}: no archived event logs", path_display(dir)));
    return {};
  }
  uint64_t total = 0;
  for (const ArchivedLog& archive : archives) total += archive.size;

  uint64_t deleted = 0;
  if (request.keep && archives.size() > *request.keep) {
    const auto doomed = static_cast<std::ptrdiff_t>(archives.size() - *request.keep);
    for (auto it = archives.begin(); it != archives.begin() + doomed; ++it) {
      print(fmt::format("{}delete  {}  ({})", request.dry_run ? "would " : "", name_of(it->path),
                        format_archive_size(it->size)));
      if (!request.dry_run) {
        if (auto removed = platform::remove_durably(it->path); !removed) {
          return std::unexpected(BackupError::context(
              fmt::format("deleting {}", path_display(it->path)), removed.error()));
        }
      }
      deleted += it->size;
    }
    archives.erase(archives.begin(), archives.begin() + doomed);
  }

  uint64_t saved = 0;
  if (request.gzip) {
    for (const ArchivedLog& archive : archives) {
      if (archive.path.extension() == ".gz") continue;
      if (request.dry_run) {
        print(fmt::format("would gzip    {}  ({})", name_of(archive.path),
                          format_archive_size(archive.size)));
        continue;
      }
      const std::filesystem::path compressed = compressed_path(archive.path);
      auto size = compress_archive(archive.path, compressed);
      if (!size) {
        return std::unexpected(BackupError::context(
            fmt::format("compressing {}", path_display(archive.path)), size.error()));
      }
      print(fmt::format("gzip    {} -> {}  ({} -> {})", name_of(archive.path), name_of(compressed),
                        format_archive_size(archive.size), format_archive_size(*size)));
      if (archive.size > *size) saved += archive.size - *size;
    }
  }

  if (request.dry_run) {
    print(fmt::format("{}: {} archived, {} would be deleted{}", path_display(dir),
                      format_archive_size(total), format_archive_size(deleted),
                      request.gzip ? "; the rest would be compressed" : ""));
  } else {
    print(fmt::format("{}: {} archived -> {}", path_display(dir), format_archive_size(total),
                      format_archive_size(total - deleted - saved)));
  }
  return {};
}

}  // namespace vantorelle
