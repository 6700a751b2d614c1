#include "console.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/fd.hpp"
#include "platform/standard_streams.hpp"

namespace vantorelle {
namespace {

std::mutex loss_mutex;
std::optional<LostOutput> first_loss;

std::string_view stream_name(std::FILE* stream) {
  return stream == stdout ? "standard output" : "standard error";
}

void note_loss(std::FILE* stream, IoError error) {
  std::lock_guard lock(loss_mutex);
  if (!first_loss) first_loss = LostOutput{stream_name(stream), std::move(error)};
}

void flush(std::FILE* stream) {
  if (std::fflush(stream) != 0) note_loss(stream, IoError::from_errno(errno));
}

// What a stream owes its reader since it fell behind: the rest of a text it took only in part
// and the number of lines it skipped. Its lock is only ever held across writes that do not wait.
struct Backlog {
  std::mutex mutex;
  bool opened = false;
  std::optional<platform::UniqueFd> unwaiting;  // nothing: writes to the stream never wait
  std::string rest;
  uint64_t skipped_lines = 0;
};

Backlog& backlog_of(std::FILE* stream) {
  static Backlog out;
  static Backlog err;
  return stream == stdout ? out : err;
}

uint64_t line_count(std::string_view text) {
  return std::max<uint64_t>(1, static_cast<uint64_t>(std::ranges::count(text, '\n')));
}

std::string skip_note(uint64_t lines) {
  return fmt::format("(skipped {} line{} while the output was not being read)\n", lines,
                     lines == 1 ? "" : "s");
}

// Under the backlog's lock: what the stream owes before anything else is written, taken off it.
std::string take_owed(Backlog& backlog) {
  std::string owed = std::move(backlog.rest);
  backlog.rest.clear();
  if (backlog.skipped_lines != 0) owed += skip_note(backlog.skipped_lines);
  backlog.skipped_lines = 0;
  return owed;
}

// Flushed at once: the two streams interleave in the order the program wrote them, and a
// failure is seen at the write that caused it. What the stream owes goes first.
void write_all(std::FILE* stream, std::string_view text) {
  std::string owed;
  {
    Backlog& backlog = backlog_of(stream);
    std::lock_guard lock(backlog.mutex);
    owed = take_owed(backlog);
  }
  if (!owed.empty()) {
    owed += text;
    text = owed;
  }
  if (std::fwrite(text.data(), 1, text.size(), stream) != text.size()) {
    note_loss(stream, IoError::from_errno(errno));
    return;
  }
  flush(stream);
}

// An empty `text` only writes what the stream owes, if it takes that now.
bool write_or_skip(std::FILE* stream, std::string_view text) {
  Backlog& backlog = backlog_of(stream);
  std::unique_lock lock(backlog.mutex);
  if (!backlog.opened) {
    if (text.empty()) return true;
    backlog.unwaiting = platform::open_unwaiting_stream(::fileno(stream));
    backlog.opened = true;
  }
  if (!backlog.unwaiting) {
    lock.unlock();
    if (!text.empty()) write_all(stream, text);
    return true;
  }
  const int fd = backlog.unwaiting->get();
  const auto skip = [&] {
    if (!text.empty()) backlog.skipped_lines += line_count(text);
    return false;
  };
  if (!backlog.rest.empty()) {
    auto written = platform::write_available(fd, backlog.rest);
    if (!written) {
      note_loss(stream, written.error());
      backlog.rest.clear();
      return false;
    }
    backlog.rest.erase(0, *written);
    if (!backlog.rest.empty()) return skip();
  }
  std::string noted;
  std::string_view whole = text;
  if (backlog.skipped_lines != 0) {
    noted = skip_note(backlog.skipped_lines);
    noted += text;
    whole = noted;
  }
  if (whole.empty()) return true;
  auto written = platform::write_available(fd, whole);
  if (!written) {
    note_loss(stream, written.error());
    return false;
  }
  if (*written == 0) return skip();
  backlog.skipped_lines = 0;
  backlog.rest.assign(whole.substr(*written));
  return true;
}

}  // namespace

void print_out(std::string_view text) {
  write_all(stdout, text);
}

void print_err(std::string_view text) {
  write_all(stderr, text);
}

bool print_out_or_skip(std::string_view text) {
  return write_or_skip(stdout, text);
}

bool print_err_or_skip(std::string_view text) {
  return write_or_skip(stderr, text);
}

void flush_console() {
  flush(stdout);
  flush(stderr);
  // A stream that skipped lines says so if it takes the note now; the program does not wait
  // for a reader to end.
  write_or_skip(stdout, {});
  write_or_skip(stderr, {});
}

std::optional<LostOutput> lost_console_output() {
  std::lock_guard lock(loss_mutex);
  return first_loss;
}

}  // namespace vantorelle
