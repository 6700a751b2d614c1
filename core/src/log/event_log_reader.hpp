// Reading a run's events.jsonl back: the one reader behind resume, backup, backup verification,
// run comparison and the distributed worker.
//
// The log is the source of truth of a run, so the reader repairs nothing and skips nothing that
// could matter: every line must be one event, the sequence numbers must run 0, 1, 2, ... without
// gap, repetition or disorder, and only the very last line may be damaged (a process that dies in
// the middle of an append leaves it torn). Such a last line is dropped with a warning; a damaged
// line anywhere else refuses the whole log. Blank lines are skipped and take no number.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "error.hpp"
#include "events/events.hpp"

namespace vantorelle {

// Receives a warning line ("warning: ...", without its line end).
using LogWarningSink = std::function<void(std::string_view)>;

// The events of `dir`'s events.jsonl in file order, which is sequence order: the event at
// position i has seq i. A missing or unopenable log is the I/O error (callers that treat a missing
// log as empty test for IoError::Kind::NotFound); a refused log is a log error whose text starts
// with the log file's path. A damaged last line is reported through `warn`.
Result<std::vector<LoggedEvent>> read_event_log(const std::filesystem::path& dir,
                                                const LogWarningSink& warn);

// Whether the reader takes `line` (a line's text without its "\n") as it stands: a blank line or
// one event in UTF-8. A last line that fails this is dropped with a warning; any other refuses
// the log.
bool log_line_is_readable(std::string_view line);

// Writes each warning as one line on standard error.
void warn_on_stderr(std::string_view warning);

// The same, writing the warning to standard error.
Result<std::vector<LoggedEvent>> read_event_log(const std::filesystem::path& dir);

// Receives each event of a log in order and may take it; returns false to end the reading early.
using LoggedEventVisitor = std::function<bool(LoggedEvent&)>;

// The longest line taken for an event: beyond the final standings and crosstable of a round robin
// of several hundred engines, and a bound on what reading a damaged or hostile log (zeros without
// a line end) holds in memory. A longer line is unreadable, like one that is not UTF-8.
inline constexpr size_t kMaxLogLineBytes = size_t{64} << 20;

// Reads `dir`'s events.jsonl as read_event_log does, handing each event to `visit` as soon as it
// is read instead of keeping it, so a log of any length is read in the memory of its longest
// line (at most `max_line` bytes). The events handed on before a failure is found are not taken
// back: a caller acts on them only once the whole log has read without failure. Ending early is
// not a failure.
Result<void> for_each_logged_event(const std::filesystem::path& dir, const LogWarningSink& warn,
                                   const LoggedEventVisitor& visit);
Result<void> for_each_logged_event(const std::filesystem::path& dir, const LogWarningSink& warn,
                                   const LoggedEventVisitor& visit, size_t max_line);

}  // namespace vantorelle
