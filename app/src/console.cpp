#include "console.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

#include "operator_terminal.hpp"
#include "platform/standard_streams.hpp"
#include "skipping_writer.hpp"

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

// The unwaiting writers of the two streams, opened at the first unwaiting write to either; none
// for a stream whose writes never wait for a reader (a regular file). Two streams that lead to one
// place (`2>&1`) share one writer: its reader sees one order, so a note of lines skipped on either
// comes before the next text taken from either.
struct Unwaiting {
  std::once_flag once;
  std::atomic<bool> opened = false;
  std::optional<SkippingWriter> out;
  std::optional<SkippingWriter> err;
  SkippingWriter* out_writer = nullptr;
  SkippingWriter* err_writer = nullptr;
};

// Never destroyed: a watch of the operator's notice may still wait on a stream while the program
// ends.
Unwaiting& unwaiting() {
  static auto* writers = new Unwaiting();
  return *writers;
}

SkippingWriter* open_one(std::optional<SkippingWriter>& slot, std::FILE* stream) {
  if (auto opened = platform::open_unwaiting_stream(::fileno(stream))) {
    slot.emplace(std::move(*opened));
    return &*slot;
  }
  return nullptr;
}

SkippingWriter* open_writer(std::FILE* stream) {
  Unwaiting& writers = unwaiting();
  std::call_once(writers.once, [&] {
    writers.out_writer = open_one(writers.out, stdout);
    writers.err_writer =
        writers.out_writer && platform::same_stream(::fileno(stdout), ::fileno(stderr))
            ? writers.out_writer
            : open_one(writers.err, stderr);
    writers.opened = true;
  });
  return stream == stdout ? writers.out_writer : writers.err_writer;
}

// What the stream owes its reader, taken off it; nothing before the first unwaiting write.
std::string take_owed(std::FILE* stream) {
  if (!unwaiting().opened) return {};
  SkippingWriter* writer = open_writer(stream);
  return writer ? writer->take_owed() : std::string();
}

// Flushed at once: the two streams interleave in the order the program wrote them, and a
// failure is seen at the write that caused it. False when the stream's reader is gone.
bool write_waiting(std::FILE* stream, std::string_view text) {
  if (text.empty()) return true;
  int failure = 0;
  if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() || std::fflush(stream) != 0) {
    failure = errno;
  }
  if (failure == 0) return true;
  note_loss(stream, IoError::from_errno(failure));
  return failure != EPIPE;
}

// What both streams owe goes first, the other stream's before this one's: the two often lead to
// one terminal, and a note of skipped lines belongs before the results that follow.
void write_all(std::FILE* stream, std::string_view text) {
  const bool interrupted = closing_after_interrupt();
  write_waiting(stream == stdout ? stderr : stdout, take_owed(stream == stdout ? stderr : stdout));
  std::string owed = take_owed(stream);
  std::string_view whole = text;
  if (!owed.empty()) {
    owed += text;
    whole = owed;
  }
  if (!write_waiting(stream, whole) && interrupted) lost_on_terminal(text);
}

// An empty `text` only writes what the stream owes, if it takes that now.
bool write_or_skip(std::FILE* stream, std::string_view text, Patience patience) {
  if (text.empty() && !unwaiting().opened) return true;
  SkippingWriter* writer = open_writer(stream);
  if (!writer) {
    if (!write_waiting(stream, text)) lost_on_terminal(text);
    return true;
  }
  auto taken = writer->write(text, patience);
  if (!taken) {
    // The lines of the games that end while an interrupted run stops: with the closing texts that
    // follow them.
    if (taken.error().kind() == IoError::Kind::BrokenPipe) lost_on_terminal(text);
    note_loss(stream, std::move(taken.error()));
    return false;
  }
  return *taken;
}

}  // namespace

void print_out(std::string_view text) {
  write_all(stdout, text);
}

void print_err(std::string_view text) {
  write_all(stderr, text);
}

bool print_out_or_skip(std::string_view text) {
  return write_or_skip(stdout, text, Patience::Moment);
}

bool print_err_or_skip(std::string_view text) {
  return write_or_skip(stderr, text, Patience::Moment);
}

bool print_interrupt_notice(std::string_view text) {
  SkippingWriter* writer = open_writer(stderr);
  if (!writer) {
    if (write_waiting(stderr, text)) return true;
    notice_on_terminal(text);
    return false;
  }
  auto taken = writer->write(text, Patience::None);
  if (!taken) {
    const bool reader_gone = taken.error().kind() == IoError::Kind::BrokenPipe;
    note_loss(stderr, std::move(taken.error()));
    if (reader_gone) notice_on_terminal(text);
    return false;
  }
  // Taken or skipped (another writer held the stream), the notice may never reach the reader.
  watch_notice(text, *writer);
  return *taken;
}

void print_last_interrupt_notice(std::string_view text) {
  // A reader that the same Ctrl-C ends is gone within this long even on a busy machine; a reader
  // that stays costs the program this long before it ends.
  constexpr std::chrono::seconds kReaderGoing{1};
  print_interrupt_notice(text);
  await_watched_notice(kReaderGoing);
}

void flush_console() {
  flush(stdout);
  flush(stderr);
  // A stream that skipped lines says so if it takes the note now; the program does not wait
  // for a reader to end.
  write_or_skip(stdout, {}, Patience::None);
  write_or_skip(stderr, {}, Patience::None);
}

std::optional<LostOutput> lost_console_output() {
  std::lock_guard lock(loss_mutex);
  return first_loss;
}

}  // namespace vantorelle
