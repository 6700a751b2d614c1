// The operator's terminal, for a run interrupted while nobody reads its console: `run 2>&1 | tee
// log` at a terminal, where Ctrl-C ends `tee` too. The run pauses as it should, but its notices,
// its closing block and the command that resumes it would go into a pipe nobody reads, and an
// operator who sees nothing presses Ctrl-C again and aborts the games in flight.
//
// So, once an interrupt's notice has been said, a text of the console whose stream's reader is
// gone (its writes fail with a broken pipe) is said on the controlling terminal instead, while the
// program is in its foreground (platform/controlling_terminal.hpp): the lines of the games that
// end while the run stops, then its closing texts. A notice a pipe took just
// before its reader went (the reader and the program get the same Ctrl-C), or skipped, is said
// there once the reader goes, unless the run's closing texts have begun by then. Nothing is ever
// written to the terminal before an interrupt, nor while the stream's reader is there.
#pragma once

#include <chrono>
#include <string_view>

#include "skipping_writer.hpp"

namespace vantorelle {

// An interrupt's notice was written to a stream whose reader is gone.
void notice_on_terminal(std::string_view notice);

// An interrupt's notice was taken by `stream`, or skipped there, and its reader may go before it
// is shown: it is said on the terminal if the reader goes (or is gone) before the run's closing
// texts begin. `stream` lives until the program ends.
void watch_notice(std::string_view notice, const SkippingWriter& stream);

// For a program that ends right after an interrupt's notice (dispatch stopped by a signal): gives
// the reader of the watched stream up to `limit` to go, as a reader ended by the same Ctrl-C
// (`tee`) does a moment later, so that a notice the pipe took with it is said on the terminal.
// Waits only while a notice's stream is watched and the program is in its terminal's foreground.
void await_watched_notice(std::chrono::milliseconds limit);

// The run's closing texts begin (the program now waits for the console's reader): the notice is no
// longer said again. Whether an interrupt came, that is whether a text whose stream's reader is
// gone goes to the terminal.
bool closing_after_interrupt();

// `text`, which a stream whose reader is gone lost, on the terminal once an interrupt's notice has
// been said; before that it is lost.
void lost_on_terminal(std::string_view text);

}  // namespace vantorelle
