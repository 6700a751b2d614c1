// Writing the program's text to standard output and standard error. A stream that cannot be
// written (a full disk) loses the text; the program carries on, remembers the first loss, and
// main turns it into a failed exit status, unless the reader closed the stream (`run | head`):
// who stops reading has taken what was wanted.
//
// Text written while a run goes on must never hold the run back for a reader who is not reading
// (a pager left alone, a pipe or socket nobody empties): it goes through the `_or_skip` forms,
// which give the reader a moment at most and skip what it does not take by then (see
// SkippingWriter). The plain forms wait for the reader, after writing what both streams owe it,
// so that a note of skipped lines comes before the results; two streams that lead to one place
// (`2>&1`) keep one order of notes and text for their reader.
#pragma once

#include <optional>
#include <string_view>

#include "error.hpp"

namespace vantorelle {

void print_out(std::string_view text);
void print_err(std::string_view text);

// True when the stream took the text (or its start, the rest to follow); false when it skipped it
// (or could not be written).
bool print_out_or_skip(std::string_view text);
bool print_err_or_skip(std::string_view text);

// The notices of the operator's interrupts, on standard error: without waiting at all, for the
// reader or for another writer of the stream, as they must never wait behind the console. When
// the stream's reader is gone, they and the closing texts after them go to the operator's terminal
// (see operator_terminal.hpp).
bool print_interrupt_notice(std::string_view text);

// The notice of an interrupt that ends the program at once (dispatch stopped by a signal): as
// print_interrupt_notice, then, at a terminal, a moment for a reader of standard error that the
// same Ctrl-C ends (`2>&1 | tee`) to go, so that the notice is not lost with it.
void print_last_interrupt_notice(std::string_view text);

// Writes out whatever the streams still hold, without waiting for a reader who is not reading; a
// failure counts as lost output.
void flush_console();

struct LostOutput {
  std::string_view stream;  // "standard output" or "standard error"
  IoError error;
};

// The first write to either stream that failed, if any did.
std::optional<LostOutput> lost_console_output();

}  // namespace vantorelle
