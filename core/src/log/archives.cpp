/*
 * Names, finds and orders the archived event logs of a directory. archive_event_log moves the live
 * log to "events-" plus a local time stamp and ".jsonl", adding a counter from 2 upward while the
 * name is taken. list_archived_logs keeps only regular files whose names pass is_archive_name and
 * sorts them with compare_archive_names. That comparison goes through archive_sort_key, which
 * strips the prefix and every ".gz" and ".jsonl", then splits off a trailing counter so counters
 * compare as numbers.
 */
#include "log/archives.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "log/event_sink.hpp"
#include "platform/dir_handle.hpp"
#include "platform/durable_file.hpp"
#include "platform/local_time.hpp"
#include "platform/path_text.hpp"
#include "util/ascii.hpp"
#include "util/number_reading.hpp"

namespace vantorelle {
namespace {

constexpr std::string_view kArchivePrefix = "events-";
constexpr std::string_view kLogSuffix = ".jsonl";
constexpr std::string_view kCompressedSuffix = ".gz";

// Zero-padded fields make every stamp the same length, so string order is time order.
std::string local_time_stamp() {
  platform::LocalDateTime t = platform::local_date_time_now();
  return fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}", t.year, t.month, t.day, t.hour, t.minute,
                     t.second);
}

// Strips the suffix repeatedly, so "x.gz.gz" becomes "x".
void strip_every(std::string_view& text, std::string_view suffix) {
  while (text.ends_with(suffix)) text.remove_suffix(suffix.size());
}

// Takes `count` digits off the front of `text`.
bool take_digits(std::string_view& text, size_t count) {
  if (text.size() < count || !all_ascii_digits(text.substr(0, count))) return false;
  text.remove_prefix(count);
  return true;
}

}  // namespace

Result<std::filesystem::path> archive_event_log(const std::filesystem::path& dir) {
  return archive_event_log(dir, local_time_stamp());
}

Result<std::filesystem::path> archive_event_log(const std::filesystem::path& dir,
                                                std::string_view stamp) {
  std::filesystem::path target = dir / fmt::format("{}{}{}", kArchivePrefix, stamp, kLogSuffix);
  // Tries "-2", "-3" and so on until nothing exists at the target path.
  for (uint32_t n = 2; platform::anything_at(target); ++n) {
    target = dir / fmt::format("{}{}-{}{}", kArchivePrefix, stamp, n, kLogSuffix);
  }
  const std::filesystem::path live = dir / kEventLogFileName;
  auto moved = platform::rename_durably(live, target);
  if (!moved) {
    return std::unexpected(CoreError(moved.error())
                               .with_context(fmt::format("archiving {} as {}", path_display(live),
                                                         path_display(target))));
  }
  return target;
}

std::vector<ArchivedLog> list_archived_logs(const std::filesystem::path& dir) {
  std::vector<ArchivedLog> archives;
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  // An unreadable directory yields an empty list rather than an error.
  if (ec) return archives;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    // An error while iterating ends the listing with the entries gathered so far.
    if (ec) break;
    if (!is_archive_name(path_display(it->path().filename()))) continue;
    // Only a regular file is an archive: pruning deletes and compresses what it lists, and a
    // directory or a link that merely carries such a name is not a log of ours.
    if (auto kind = platform::entry_kind(it->path());
        kind && *kind == platform::EntryKind::Regular) {
      std::error_code size_ec;
      uint64_t size = it->file_size(size_ec);
      // A size that cannot be read is recorded as 0, and the archive is still listed.
      archives.push_back(ArchivedLog{it->path(), size_ec ? 0 : size});
    }
  }
  // A stable sort keeps listing order for equal keys, such as "x.jsonl" and "x.jsonl.gz".
  std::ranges::stable_sort(archives, compare_archive_names, &ArchivedLog::path);
  return archives;
}

bool is_archive_name(std::string_view name) {
  if (!name.starts_with(kArchivePrefix)) return false;
  name.remove_prefix(kArchivePrefix.size());
  if (name.ends_with(kCompressedSuffix)) name.remove_suffix(kCompressedSuffix.size());
  if (!name.ends_with(kLogSuffix)) return false;
  name.remove_suffix(kLogSuffix.size());
  // The stamp "YYYYMMDD-HHMMSS", then nothing or a clash counter "-N" with N from 2 on.
  if (!take_digits(name, 8) || !name.starts_with('-')) return false;
  name.remove_prefix(1);
  if (!take_digits(name, 6)) return false;
  if (name.empty()) return true;
  if (!name.starts_with('-')) return false;
  name.remove_prefix(1);
  // A leading zero is refused, so each counter has one spelling: "-02" does not match, and "-1"
  // fails the test of at least 2.
  auto counter =
      all_ascii_digits(name) && name.front() != '0' ? parse_u32_text(name) : std::nullopt;
  return counter && *counter >= 2;
}

ArchiveSortKey archive_sort_key(const std::filesystem::path& path) {
  std::string name = path_display(path.filename());
  std::string_view rest = name;
  if (rest.starts_with(kArchivePrefix)) rest.remove_prefix(kArchivePrefix.size());
  strip_every(rest, kCompressedSuffix);
  strip_every(rest, kLogSuffix);
  // The stamp holds one dash of its own, so a counter exists only when a second dash does.
  // "20260101-093000" keys with counter 0, while "20260101-093000-3" keys as ("20260101-093000",
  // 3).
  size_t last_dash = rest.rfind('-');
  if (last_dash == std::string_view::npos ||
      rest.substr(0, last_dash).find('-') == std::string_view::npos) {
    return ArchiveSortKey{std::string(rest), 0};
  }
  // A counter that does not parse keys as 0, sorting together with the uncounted name.
  uint32_t counter = parse_u32_text(rest.substr(last_dash + 1)).value_or(0);
  return ArchiveSortKey{std::string(rest.substr(0, last_dash)), counter};
}

bool compare_archive_names(const std::filesystem::path& a, const std::filesystem::path& b) {
  // Keys compare by stamp, then by counter as a number, so "-10" sorts after "-9" where plain
  // string order would put it first.
  return archive_sort_key(a) < archive_sort_key(b);
}

}  // namespace vantorelle
