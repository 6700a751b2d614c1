#include "log/event_log_reader.hpp"

#include <fmt/format.h>

#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "log/event_sink.hpp"
#include "platform/file_io.hpp"
#include "platform/path_text.hpp"
#include "platform/standard_error.hpp"
#include "platform/text_file.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

// One line of a log: its text, or the end of the file (no text), or the failure of reading it.
// The text's buffer is kept from line to line.
struct Line {
  std::string text;
  platform::IoResult<bool> present = false;
};

// The lines of a file, read through a fixed buffer: each without its "\n" and a "\r" before that;
// the last one needs no "\n". A line that is not UTF-8, or longer than `max_line` bytes, fails on
// its own (the long one without being kept), and reading goes on with the line after it.
class LineReader {
 public:
  LineReader(int fd, size_t max_line) : fd_(fd), max_line_(max_line) {}

  // Reads the next line into `line`.
  void next(Line& line) {
    line.text.clear();
    bool started = false;
    too_long_ = false;
    for (;;) {
      if (pos_ == len_) {
        if (auto filled = fill(); !filled) {
          line.present = std::unexpected(filled.error());
          return;
        }
        if (len_ == 0) break;
      }
      started = true;
      std::string_view rest(buffer_.data() + pos_, len_ - pos_);
      size_t end = rest.find('\n');
      if (end == std::string_view::npos) {
        take(line, rest);
        pos_ = len_;
        continue;
      }
      take(line, rest.substr(0, end));
      pos_ += end + 1;
      if (line.text.ends_with('\r')) line.text.pop_back();
      return check(line);
    }
    if (!started) {
      line.present = false;
      return;
    }
    check(line);
  }

 private:
  // Adds a piece to the line, unless that makes it longer than any event: a file without line ends
  // (zeros, say) must not be held whole.
  void take(Line& line, std::string_view piece) {
    if (too_long_) return;
    if (piece.size() > max_line_ - line.text.size()) {
      too_long_ = true;
      line.text.clear();
      line.text.shrink_to_fit();
      return;
    }
    line.text.append(piece);
  }

  void check(Line& line) const {
    if (too_long_) {
      line.present = std::unexpected(IoError::custom(
          IoError::Kind::InvalidData, fmt::format("line longer than {} bytes", max_line_)));
    } else if (is_valid_utf8(line.text)) {
      line.present = true;
    } else {
      line.present = std::unexpected(platform::invalid_utf8_error());
    }
  }

  platform::IoResult<void> fill() {
    auto n = platform::read_at(fd_, offset_, buffer_);
    if (!n) return std::unexpected(n.error());
    offset_ += *n;
    pos_ = 0;
    len_ = *n;
    return {};
  }

  int fd_;
  size_t max_line_;
  bool too_long_ = false;  // the line being read passed max_line_
  uint64_t offset_ = 0;
  std::array<char, 65536> buffer_{};
  size_t pos_ = 0;
  size_t len_ = 0;
};

// Walks the lines of one log, each known to be the last or not, and keeps the invariants.
class LogWalk {
 public:
  LogWalk(std::filesystem::path path, const LogWarningSink& warn, const LoggedEventVisitor& visit)
      : path_(std::move(path)), warn_(warn), visit_(visit) {}

  // Whether the visitor asked to end the reading.
  bool stopped() const { return stopped_; }

  // Nothing to go on with, or what ends the reading.
  std::optional<CoreError> take(const Line& line, bool last) {
    if (!line.present) {
      if (!last) {
        return fail("{}: unreadable line before the end of the log: {}",
                    line.present.error().display());
      }
      warn_(fmt::format("warning: event log ends with an unreadable line: {}",
                        line.present.error().display()));
      return std::nullopt;
    }
    if (trim_white_space(line.text).empty()) return std::nullopt;
    auto event = decode_logged_event(line.text);
    if (!event) {
      if (last) {
        warn_(
            fmt::format("warning: event log ends with a torn line: {}", event.error().to_string()));
      } else if (!malformed_) {
        malformed_ = event.error().to_string();
      }
      return std::nullopt;
    }
    return append(*event);
  }

  Result<void> finish() const {
    if (malformed_) {
      return std::unexpected(fail(
          "{}: malformed record before the end of the log: {}. The log is the source of truth, "
          "so resuming from it would silently drop whatever that record held.",
          *malformed_));
    }
    return {};
  }

 private:
  std::optional<CoreError> append(LoggedEvent& event) {
    if (event.seq != expected_) {
      return fail(
          "{}: event sequence is not contiguous: expected {}, found {}. The log may be "
          "incomplete, duplicated, or reordered and cannot be replayed safely.",
          expected_, event.seq);
    }
    if (expected_ == std::numeric_limits<uint64_t>::max()) {
      return fail("{}: event sequence overflowed");
    }
    ++expected_;
    stopped_ = !visit_(event);
    return std::nullopt;
  }

  template <typename... Args>
  CoreError fail(fmt::format_string<std::string, Args...> text, Args&&... args) const {
    return CoreError::log(fmt::format(text, path_.string(), std::forward<Args>(args)...));
  }

  std::filesystem::path path_;
  const LogWarningSink& warn_;
  const LoggedEventVisitor& visit_;
  uint64_t expected_ = 0;
  std::optional<std::string> malformed_;  // the reader's message for the first malformed line
  bool stopped_ = false;
};

}  // namespace

Result<void> for_each_logged_event(const std::filesystem::path& dir, const LogWarningSink& warn,
                                   const LoggedEventVisitor& visit) {
  return for_each_logged_event(dir, warn, visit, kMaxLogLineBytes);
}

Result<void> for_each_logged_event(const std::filesystem::path& dir, const LogWarningSink& warn,
                                   const LoggedEventVisitor& visit, size_t max_line) {
  std::filesystem::path path = dir / kEventLogFileName;
  auto fd = platform::open_own_file_for_reading(path);
  if (!fd) {
    return std::unexpected(
        CoreError(fd.error()).with_context(fmt::format("reading {}", path_display(path))));
  }
  // The reader is large (its buffer): it lives on the heap, not on the caller's stack.
  auto lines = std::make_unique<LineReader>(fd->get(), max_line);
  LogWalk walk(path, warn, visit);
  Line current;
  Line following;
  lines->next(current);
  while (!current.present || *current.present) {
    lines->next(following);
    bool last = following.present && !*following.present;
    if (auto stop = walk.take(current, last)) return std::unexpected(std::move(*stop));
    if (last || walk.stopped()) break;
    std::swap(current, following);
  }
  return walk.finish();
}

Result<std::vector<LoggedEvent>> read_event_log(const std::filesystem::path& dir,
                                                const LogWarningSink& warn) {
  std::vector<LoggedEvent> events;
  auto read = for_each_logged_event(dir, warn, [&](LoggedEvent& event) {
    events.push_back(std::move(event));
    return true;
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return events;
}

bool log_line_is_readable(std::string_view line) {
  if (!is_valid_utf8(line)) return false;
  return trim_white_space(line).empty() || decode_logged_event(line).has_value();
}

void warn_on_stderr(std::string_view warning) {
  platform::write_standard_error(fmt::format("{}\n", warning));
}

Result<std::vector<LoggedEvent>> read_event_log(const std::filesystem::path& dir) {
  return read_event_log(dir, warn_on_stderr);
}

}  // namespace vantorelle
