// EventSink: where the event-log writer puts its lines, and the sink over a run's events.jsonl.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "error.hpp"
#include "platform/io_result.hpp"

namespace vantorelle {

// The live event log of a run directory.
inline constexpr std::string_view kEventLogFileName = "events.jsonl";

// Three steps per event, in this order: append the line, flush it to the operating system, and
// for durable events sync it to disk. A sink that flushes per batch is flushed once after the
// events the writer took together (and before each sync) instead of after every line.
class EventSink {
 public:
  virtual ~EventSink() = default;
  // Takes the line text and adds the "\n" itself.
  virtual platform::IoResult<void> append_event_line(std::string_view text) = 0;
  virtual platform::IoResult<void> flush_event_sink() = 0;
  virtual platform::IoResult<void> sync_event_sink() = 0;
  // Whether one flush may cover several lines: true where a flush is a system call.
  virtual bool flushes_per_batch() const { return false; }
};

// Opens the log at `path` for appending (created when missing, never truncated) behind an
// 8192-byte buffer; the sink flushes what is still buffered when it is destroyed. Its directory is
// synced once the log is open: the log's entry, and every entry made there before (a run's
// config.toml), then survive a crash. A symbolic link at `path` is refused, never written
// through: the log is the run's own file.
//
// A process that died in the middle of an append leaves a torn last line, and a new line glued
// to it, or put after it, would make the log unreadable for good. So the file is first made to
// end with a complete line the reader takes: a last line that reads as an event (or is blank)
// only lacks its "\n" and gets it; a last line the reader would drop (torn, not an event, not
// UTF-8) is cut off, whether or not a "\n" ends it. The reader ignores such a line anyway, so
// nothing readable is lost.
Result<std::unique_ptr<EventSink>> open_event_log_sink(const std::filesystem::path& path);

}  // namespace vantorelle
