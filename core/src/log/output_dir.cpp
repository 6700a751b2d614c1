/*
 * Decides what an output directory's event log holds and prepares the directory for a new run.
 * logged_tournament_end reads the log backwards to the last line that decodes as an event, passing
 * over a torn tail, and event_log_state maps the result to Absent, Finished or Unfinished.
 * prepare_output_dir uses that state to refuse an unfinished log that records play, archives any
 * existing log, and prunes archives beyond keep_logs from the front of the list, sparing a
 * just-archived unfinished log.
 */
#include "log/output_dir.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "events/events.hpp"
#include "log/archives.hpp"
#include "log/event_log_reader.hpp"
#include "log/event_sink.hpp"
#include "log/log_tail.hpp"
#include "platform/durable_file.hpp"
#include "platform/file_io.hpp"
#include "platform/path_text.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

// The last line of the file that reads as an event, when it ends the tournament for good; an
// operator's stop does not.
Result<std::optional<TournamentFinished>> last_event_if_ending(int fd, uint64_t size) {
  uint64_t end = size;
  for (;;) {
    auto line = line_ending_at(fd, end);
    if (!line) return std::unexpected(line.error());
    // Blank lines, and lines that do not decode such as a torn last line, are passed over; the
    // first line from the end that decodes decides.
    if (!trim_white_space(line->text).empty()) {
      auto event = decode_logged_event(line->text);
      if (event) {
        auto* finished = std::get_if<TournamentFinished>(&event->event);
        // Any other last event, including a TournamentFinished that does not end the tournament,
        // means unfinished; earlier lines are not looked at.
        if (!finished || !ends_tournament(*finished)) return std::nullopt;
        return std::move(*finished);
      }
    }
    if (line->start == 0) return std::nullopt;
    // For "A\nB\n" (size 4), the line ending at 4 is the empty one starting at 4; end = 3 then
    // gives "B" starting at 2.
    end = line->start - 1;  // before the "\n" that ends the previous line
  }
}

Result<void> prune_archives(std::vector<ArchivedLog>& archives, size_t keep,
                            std::vector<std::filesystem::path>& pruned) {
  // Five archives with keep 2 give a surplus of 3, and the first three in the list are removed.
  size_t surplus = archives.size() > keep ? archives.size() - keep : 0;
  for (size_t i = 0; i < surplus; ++i) {
    // A failure stops the pruning; the paths removed before it stay in pruned.
    if (auto removed = platform::remove_durably(archives[i].path); !removed) {
      return std::unexpected(
          CoreError(removed.error())
              .with_context(fmt::format("removing old log {}", path_display(archives[i].path))));
    }
    pruned.push_back(archives[i].path);
  }
  archives.erase(archives.begin(), archives.begin() + static_cast<ptrdiff_t>(surplus));
  return {};
}

}  // namespace

Result<std::optional<TournamentFinished>> logged_tournament_end(const std::filesystem::path& dir) {
  std::filesystem::path path = dir / kEventLogFileName;
  std::error_code ec;
  // A log that is missing, cannot be measured or is empty has no end to report.
  if (std::filesystem::file_size(path, ec) == 0 || ec) return std::nullopt;
  const auto reading = [&] { return fmt::format("reading {}", path_display(path)); };
  auto fd = platform::open_own_file_for_reading(path);
  if (!fd) return std::unexpected(CoreError(fd.error()).with_context(reading()));
  // Measured on what was opened: the name may have been given to another file since.
  auto size = platform::file_size(fd->get());
  if (!size) return std::unexpected(CoreError(size.error()).with_context(reading()));
  if (*size == 0) return std::nullopt;
  auto end = last_event_if_ending(fd->get(), *size);
  if (!end) return std::unexpected(std::move(end.error()).with_context(reading()));
  return end;
}

Result<LogState> event_log_state(const std::filesystem::path& dir) {
  std::error_code ec;
  uint64_t size = std::filesystem::file_size(dir / kEventLogFileName, ec);
  // A log that cannot be measured, or is empty, counts as Absent.
  if (ec || size == 0) return LogState::Absent;
  auto end = logged_tournament_end(dir);
  if (!end) return std::unexpected(std::move(end.error()));
  return *end ? LogState::Finished : LogState::Unfinished;
}

bool log_records_play(const std::filesystem::path& dir) {
  bool play = false;
  auto read = for_each_logged_event(
      dir, [](std::string_view) {},
      [&play](LoggedEvent& logged) {
        // play turns true at the first event outside the setup and summary kinds, and returning
        // false then ends the reading.
        play = !std::holds_alternative<TournamentStarted>(logged.event) &&
               !std::holds_alternative<RunEnvironmentCaptured>(logged.event) &&
               !std::holds_alternative<EngineError>(logged.event) &&
               !std::holds_alternative<StandingsSnapshot>(logged.event) &&
               !std::holds_alternative<TournamentFinished>(logged.event);
        return !play;
      });
  // A log that fails to read counts as recording play, so prepare_output_dir refuses it instead of
  // archiving it as unplayed.
  return play || !read;
}

Result<void> create_output_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!ec) return {};
  return std::unexpected(CoreError::from_error_code(ec).with_context(
      fmt::format("creating output directory {}", path_display(dir))));
}

Result<OutputPreparation> prepare_output_dir(const std::filesystem::path& dir,
                                             std::optional<size_t> keep_logs,
                                             UnfinishedLog unfinished) {
  if (auto created = create_output_dir(dir); !created) return std::unexpected(created.error());
  auto state = event_log_state(dir);
  if (!state) return std::unexpected(state.error());
  OutputPreparation preparation;
  if (*state == LogState::Unfinished && unfinished == UnfinishedLog::Refuse) {
    if (log_records_play(dir)) {
      return std::unexpected(CoreError::config(fmt::format(
          "{} holds an unfinished tournament that can still be resumed", dir.string())));
    }
    // An unfinished log with nothing but setup events is archived and reported as unplayed instead
    // of refused.
    preparation.unplayed = true;
  }
  if (*state != LogState::Absent) {
    auto archived = archive_event_log(dir);
    if (!archived) return std::unexpected(archived.error());
    preparation.archived = std::move(*archived);
  }
  std::vector<ArchivedLog> archives = list_archived_logs(dir);
  if (keep_logs) {
    // An unfinished log is set aside by --fresh on the promise that it is archived, not
    // deleted: it could still be resumed. It counts as the newest archive kept, and even a limit
    // of 0 keeps it.
    std::optional<ArchivedLog> spared;
    if (*state == LogState::Unfinished && preparation.archived) {
      auto it = std::ranges::find(archives, *preparation.archived, &ArchivedLog::path);
      if (it != archives.end()) {
        spared = *it;
        archives.erase(it);
      }
    }
    // keep_logs 3 with a spared log prunes the rest down to 2, plus the spared one; keep_logs 0
    // prunes all the others and still keeps the spared one.
    const size_t keep = spared && *keep_logs > 0 ? *keep_logs - 1 : *keep_logs;
    auto pruned = prune_archives(archives, keep, preparation.pruned);
    if (!pruned) return std::unexpected(pruned.error());
    if (spared) archives.push_back(std::move(*spared));
  }
  // Totals every archive kept, the spared one included.
  for (const ArchivedLog& a : archives) preparation.archive_bytes += a.size;
  return preparation;
}

}  // namespace vantorelle
