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
// main, before any other thread exists. Until a handler is set, an interrupt gets the default
// action: the process ends by that signal. Idempotent.
IoResult<void> start_interrupt_listener();

// Every later interrupt calls `handler` on the listener thread, and counts as handled. Replaces an
// earlier handler; stays set until the process ends. Fails when no listener was started.
IoResult<void> set_interrupt_handler(std::function<void()> handler);

// Ends the process at once with `status`: no destructors, no atexit handlers, no flush of
// buffered streams. Children die with it (they are tied to this process).
[[noreturn]] void exit_immediately(int status);

}  // namespace vantorelle::platform
