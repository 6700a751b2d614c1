// The lines of one output pipe of an engine: read without waiting by the thread that drives the
// engine, stamped with the instant of the read before anything else is done with them, split
// into lines, written to the transcript and kept until taken.
//
// Output that is not valid UTF-8 is decoded lossily (U+FFFD): one bad byte must not end the
// reading and make a healthy engine look crashed. A line longer than kMaxEngineLineBytes is cut
// there (the rest of it is dropped and the cut noted in the transcript), and once more than
// kMaxQueuedEngineBytes of lines wait to be taken the engine has flooded: its later output is
// still read, so that it never blocks writing, but dropped.
//
// Standard error keeps its last lines (ErrorTail) until the engine has started, for the error of
// a start that fails; from then on, without a transcript, what comes there is read and dropped
// as it is, without a look at its lines.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/error_tail.hpp"
#include "engine/transcript.hpp"
#include "platform/fd.hpp"

namespace vantorelle {

inline constexpr std::size_t kMaxEngineLineBytes = 64 * 1024;
inline constexpr std::size_t kMaxQueuedEngineBytes = 16 * 1024 * 1024;

// One line of an engine's output, without its line end, as long as the reads that follow leave
// it in place (see EngineProcess::next_line).
struct EngineLineView {
  std::string_view text;
  std::chrono::steady_clock::time_point arrived;
};

class OutputLines {
 public:
  using Clock = std::chrono::steady_clock;

  // The lines of standard output are kept to be taken; those of standard error go to the
  // transcript, and to the error tail until drop_error_tail().
  OutputLines(platform::UniqueFd pipe, std::shared_ptr<Transcript> transcript,
              TranscriptDirection direction);

  int fd() const { return pipe_.get(); }
  // The pipe has reached its end (or failed); every line it held is kept.
  bool ended() const { return ended_; }
  bool flooded() const { return flooded_; }
  // Bytes of lines waiting to be taken, with a fixed charge per line.
  std::size_t unread_bytes() const { return unread_; }

  // Reads once what the pipe holds, using `buffer`; does nothing once the pipe has ended.
  void read_available(std::span<char> buffer);
  // Reads what the pipe still holds, at most `limit` bytes, so that the transcript keeps the
  // last words of an engine that was killed.
  void drain(std::span<char> buffer, std::size_t limit);

  // Standard error: the last lines it brought, with a line still without its end as the last,
  // once what the pipe holds is read (at most `limit` bytes); nothing after drop_error_tail().
  ErrorTail error_tail(std::span<char> buffer, std::size_t limit);
  void drop_error_tail() { tail_.reset(); }

  bool has_line() const { return next_ < lines_.size(); }
  Clock::time_point next_arrival() const { return lines_[next_].arrived; }
  // The oldest line not taken yet; has_line() must hold.
  EngineLineView take();

 private:
  struct Line {
    std::size_t begin;
    std::size_t size;
    Clock::time_point arrived;
  };

  // Reads once what the pipe holds; the bytes read (0 when nothing was there or it ended).
  std::size_t read_once(std::span<char> buffer);
  // Reads what the pipe holds, at most `limit` bytes.
  void read_up_to(std::span<char> buffer, std::size_t limit);
  void feed(std::string_view chunk, Clock::time_point arrived);
  void finish(Clock::time_point arrived);
  bool append(std::string_view piece, Clock::time_point arrived);
  void deliver(std::string_view raw, Clock::time_point arrived);
  bool admit(std::size_t bytes);
  // Reuses the storage of lines all taken; the views handed out stay valid until here.
  void recycle();

  platform::UniqueFd pipe_;
  std::shared_ptr<Transcript> transcript_;
  TranscriptDirection direction_;
  bool keeps_lines_;
  std::unique_ptr<ErrorTail> tail_;
  // The decoded texts of the kept lines, one after the other.
  std::string text_;
  std::vector<Line> lines_;
  std::size_t next_ = 0;
  // The start of a line whose end has not arrived yet.
  std::string pending_;
  // Inside the dropped rest of a cut line.
  bool cutting_ = false;
  bool ended_ = false;
  bool flooded_ = false;
  std::size_t unread_ = 0;
};

}  // namespace vantorelle
