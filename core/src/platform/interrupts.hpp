// Console interrupts: SIGINT (Ctrl-C), SIGTERM and SIGHUP (the terminal closing), delivered one
// at a time, in order, to one listener thread that waits for them without a time limit.
//
// The signals are blocked in the thread that starts the listener, before the program starts any
// other thread, so every later thread inherits the mask and only the listener ever takes them
// (with sigwait, so the handler may do anything, not just what a signal handler may). Children
// get the default mask back before they exec. Engines run in process groups of their own, so a
// Ctrl-C at the terminal reaches this program only.
#pragma once

#include <functional>

#include "platform/io_result.hpp"

namespace vantorelle::platform {

// Blocks the interrupt signals in the calling thread and starts the listener. Call it first in
// main, before any other thread exists. Idempotent.
//
// An interrupt that comes before a handler is set is held, so that a command which hears the
// operator hears a press however soon after the start it came: the first handler set takes the
// held interrupts, one call each, on the calling thread. A command that sets none releases them
// (release_interrupts), and every interrupt from then on until a handler is set gets the default
// action: the process ends by that signal.
IoResult<void> start_interrupt_listener();

// Every later interrupt calls `handler` on the listener thread, and counts as handled; interrupts
// held until now call it at once, on the calling thread. Replaces an earlier handler; stays set
// until the process ends. Fails when no listener was started.
IoResult<void> set_interrupt_handler(std::function<void()> handler);

// No handler is coming: an interrupt held ends the process now, by its signal, and later ones
// (until a handler is set) get the default action as they come.
void release_interrupts();

// Ends the process at once with `status`: no destructors, no atexit handlers, no flush of
// buffered streams. Children die with it (they are tied to this process).
[[noreturn]] void exit_immediately(int status);

}  // namespace vantorelle::platform
