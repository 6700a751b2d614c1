// The three standard descriptors of the process.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/fd.hpp"
#include "platform/io_result.hpp"

namespace vantorelle::platform {

// The descriptor of standard input.
inline constexpr int kStandardInput = 0;

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. A program started with a
// standard stream closed would otherwise hand that number to the next file it opens (the lock
// file, the event log), and text meant for the console would be written into that file. Call
// it first thing in main, before any file is opened and before any thread starts.
IoResult<void> open_closed_standard_streams();

// Keeps standard output for one writer: descriptor 1 is pointed at standard error, so text that
// any part of the program (or a library) prints there lands on standard error, and the returned
// descriptor (close-on-exec) still leads to the original standard output. Pending C stdio output
// is flushed first.
IoResult<UniqueFd> set_aside_standard_output();

// A way to write to the stream behind standard output or error that never waits for the reader.
class UnwaitingStream {
 public:
  // Writes what the stream takes now: the bytes written, 0 when it takes nothing yet. A reader
  // gone gives the BrokenPipe error.
  IoResult<std::size_t> write_available(std::string_view data) const;
  // Waits at most `limit` for the stream to take more; false when it still cannot. A stream
  // whose reader is gone counts as ready: the next write says so at once.
  bool wait_writable(std::chrono::milliseconds limit) const;
  // Blocks, without a time limit, until the stream's reader is gone (the last reader of a pipe or
  // the peer of a socket closed it, a terminal hung up); false when the wait itself failed.
  bool wait_until_reader_gone() const;
  // Whether the stream has a reader of its own that may go while the program writes: a pipe, a
  // FIFO or a socket (`| tee`), not a terminal or another device.
  bool reader_may_go() const { return !device_; }

 private:
  friend std::optional<UnwaitingStream> open_unwaiting_stream(int fd);
  UnwaitingStream(UniqueFd fd, bool socket, bool device)
      : fd_(std::move(fd)), socket_(socket), device_(device) {}

  UniqueFd fd_;
  bool socket_ = false;
  bool device_ = false;
};

// Whether descriptors `a` and `b` lead to one pipe, FIFO, socket or terminal (`2>&1`, `|&`): its
// reader sees the text of both, in the order it is written.
bool same_stream(int a, int b);

// The unwaiting way to the stream behind `fd` (standard output or error). For a pipe, FIFO or
// terminal a new opening of the same stream, made non-blocking there, so that the flag never
// reaches the descriptor the program shares with others (a shell's terminal); a socket, which
// cannot be opened again, is sent to with a flag of each call instead. Nothing for a regular
// file or another kind of stream, whose writes do not wait for a reader, or a stream that
// cannot be opened again: write to `fd` itself.
std::optional<UnwaitingStream> open_unwaiting_stream(int fd);

}  // namespace vantorelle::platform
