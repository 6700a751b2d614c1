// The writes of one console stream while a run goes on: they never hold the run back for a reader
// who is not reading.
//
// A stream that takes the text at once gets it. One that is full is given a moment to take it, as
// a reader that is reading (a terminal busy with other work) drains it again soon: the text waits
// for it that long at most. One that takes nothing within the moment has its reader deemed gone
// for now: its texts are skipped at once, their lines counted, until it takes text again, and then
// it first says how many lines it skipped. A text taken in part has its rest written first later.
// The waiting a writer does is kept to a share of the time that passes, so a reader slower than
// the run is waited for that share of the time at most and sees skipped lines instead of holding
// the run back.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/io_result.hpp"
#include "platform/standard_streams.hpp"

namespace vantorelle {

// How long a write may wait for the reader. `Moment`: up to the writer's moment, as the share of
// the time allows. `None`: not at all, not even for another writer of the stream; what it cannot
// write at once is skipped (a notice the operator's second Ctrl-C must never wait behind).
enum class Patience { Moment, None };

class SkippingWriter {
 public:
  using Clock = std::chrono::steady_clock;
  // Long enough for a busy terminal to come back to reading, short enough that a run whose
  // console nobody reads barely notices the one wait it costs.
  static constexpr std::chrono::milliseconds kMoment{250};

  explicit SkippingWriter(platform::UnwaitingStream stream,
                          std::chrono::milliseconds moment = kMoment);

  // True when the stream took the text (or its start, the rest to follow); false when it skipped
  // it. An empty text only writes what the stream owes, if it takes that. A failure loses the
  // text and what the stream owed.
  platform::IoResult<bool> write(std::string_view text, Patience patience);

  // What the stream owes its reader, taken off the writer: the rest of a text taken in part and
  // the note of the lines skipped. For a caller that writes it, waiting for the reader, before its
  // own text.
  std::string take_owed();

  // Blocks until the stream's reader is gone; false when that cannot be waited for.
  bool wait_until_reader_gone() const { return stream_.wait_until_reader_gone(); }
  // Whether the stream's reader may go while the program writes (a pipe's, not a terminal's).
  bool reader_may_go() const { return stream_.reader_may_go(); }

 private:
  // Under the lock: writes `data`, waiting within the moment and the share of time the writer
  // has; returns the bytes written.
  platform::IoResult<size_t> put(std::string_view data, Patience patience);
  // Under the lock: the time the writer may still spend waiting.
  Clock::duration wait_allowance();
  bool skip(std::string_view text);

  const platform::UnwaitingStream stream_;
  const std::chrono::milliseconds moment_;
  std::mutex mutex_;
  std::string rest_;
  uint64_t skipped_lines_ = 0;
  // Lines of the writes that found another writer at work and would not wait for it.
  std::atomic<uint64_t> skipped_aside_ = 0;
  // The last moment given ran out with nothing taken: nothing waits until the stream takes text.
  bool stalled_ = false;
  Clock::duration wait_credit_;
  Clock::time_point credited_at_;
};

// "(skipped 412 lines: the output could not keep up)\n"
std::string skipped_lines_note(uint64_t lines);

}  // namespace vantorelle
