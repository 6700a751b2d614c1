// Preparing an output directory for a new run: the state of its live log, and moving a replaced
// log aside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "error.hpp"
#include "events/events.hpp"

namespace vantorelle {

enum class LogState {
  Absent,      // no events.jsonl, an empty one, or one whose size cannot be read
  Unfinished,  // it has content, and its last complete record does not end the tournament
  Finished,    // its last complete record is a tournament_finished that ends the tournament
};

// Decided from the end of the log only: the last line that reads as an event, skipping blank
// lines and a torn last line. A text that merely mentions "tournament_finished" (in a name, a
// detail) does not count, nor does a finish the operator asked for: that run can be resumed.
Result<LogState> event_log_state(const std::filesystem::path& dir);

// The record that ended the tournament of `dir`, found as event_log_state finds it; nothing when
// the log is absent, empty or does not end the tournament.
Result<std::optional<TournamentFinished>> logged_tournament_end(const std::filesystem::path& dir);

// Whether the log records anything beyond the run's start, its engines' errors, standings and its
// end: a game (started or ended), a bye, an operator's action or a human tournament's record. A
// run whose engines failed to start before any game records none of them, and starting it again
// loses nothing a resume would keep. A log that cannot be read counts as recording play.
bool log_records_play(const std::filesystem::path& dir);

struct OutputPreparation {
  std::optional<std::filesystem::path> archived;  // where the previous live log went
  bool unplayed = false;  // the archived log was unfinished but recorded no play
  std::vector<std::filesystem::path> pruned;      // archives deleted, oldest first
  uint64_t archive_bytes = 0;                     // size of the archives that remain
};

// Creates the directory and its missing parents; a failure names the directory.
Result<void> create_output_dir(const std::filesystem::path& dir);

// What preparing an output directory does with an unfinished log that records play: refuse it,
// since the tournament can still be resumed, or archive it and start afresh (`run --fresh`). A log
// without play is archived either way.
enum class UnfinishedLog { Refuse, Archive };

// Creates the directory when missing. An unfinished log that records play is refused under
// UnfinishedLog::Refuse (the configuration error "{dir} holds an unfinished tournament that can
// still be resumed"); any other log is archived. With `keep_logs`, the oldest archives beyond that
// many are deleted (0 deletes them all, a finished log archived now included; an unfinished one
// archived now is always kept). The refusal of an unfinished log is the only configuration error;
// every other failure is a file-system one.
Result<OutputPreparation> prepare_output_dir(const std::filesystem::path& dir,
                                             std::optional<size_t> keep_logs,
                                             UnfinishedLog unfinished);

}  // namespace vantorelle
