// Writing the program's text to standard output and standard error. A stream that cannot be
// written (a closed pipe, a full disk) loses the text; the program carries on, remembers the
// first loss, and main turns it into a failed exit status.
//
// Text written while a run goes on must never wait for a reader who is not reading (a pager
// left alone, a pipe nobody empties): it goes through the `_or_skip` forms, which write only
// what the stream takes at once. A stream that takes nothing skips the text and counts its lines;
// a text taken in part has its rest written first later. Once the stream takes text again, it
// first says how many lines it skipped. The plain forms wait for the reader, after writing what
// the stream owes it.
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

// Writes out whatever the streams still hold; a failure counts as lost output.
void flush_console();

struct LostOutput {
  std::string_view stream;  // "standard output" or "standard error"
  IoError error;
};

// The first write to either stream that failed, if any did.
std::optional<LostOutput> lost_console_output();

}  // namespace vantorelle
