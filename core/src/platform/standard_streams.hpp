// The three standard descriptors of the process.
#pragma once

#include <optional>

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

// A second descriptor of the stream behind `fd` (standard output or error) whose writes never
// wait for the reader: for a pipe, FIFO or terminal a new opening of the same stream, made
// non-blocking there, so that the flag never reaches the descriptor the program shares with
// others (a shell's terminal). Nothing for a regular file or another kind of stream, whose writes
// do not wait for a reader, or one that cannot be opened again (a socket): write to `fd` itself.
std::optional<UniqueFd> open_unwaiting_stream(int fd);

}  // namespace vantorelle::platform
