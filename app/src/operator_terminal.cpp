#include "operator_terminal.hpp"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "platform/controlling_terminal.hpp"

namespace vantorelle {
namespace {

struct Fallback {
  std::mutex mutex;
  std::atomic<bool> interrupted = false;
  bool closing = false;
  bool watching = false;
  std::string notice;
  bool opened = false;
  std::optional<platform::ControllingTerminal> terminal;
};

// Never destroyed: the watch of a reader may still wait while the program ends.
Fallback& fallback() {
  static auto* state = new Fallback();
  return *state;
}

// Under the lock. The terminal is opened at its first text, only ever after an interrupt.
void say(Fallback& state, std::string_view text) {
  if (!state.opened) {
    state.terminal = platform::ControllingTerminal::open();
    state.opened = true;
  }
  if (state.terminal) state.terminal->write_in_foreground(text);
}

}  // namespace

void notice_on_terminal(std::string_view notice) {
  Fallback& state = fallback();
  state.interrupted = true;
  std::lock_guard lock(state.mutex);
  say(state, notice);
}

void watch_notice(std::string_view notice, const SkippingWriter& stream) {
  Fallback& state = fallback();
  state.interrupted = true;
  std::lock_guard lock(state.mutex);
  state.notice = notice;
  if (state.watching || state.closing) return;
  try {
    std::thread([&state, &stream] {
      if (!stream.wait_until_reader_gone()) return;
      std::lock_guard watched(state.mutex);
      if (!state.closing) say(state, state.notice);
    }).detach();
    state.watching = true;
  } catch (const std::system_error&) {
    // Without a watch the notice is only where the stream took it.
  }
}

bool closing_after_interrupt() {
  Fallback& state = fallback();
  if (!state.interrupted) return false;
  std::lock_guard lock(state.mutex);
  state.closing = true;
  return true;
}

void lost_on_terminal(std::string_view text) {
  Fallback& state = fallback();
  if (!state.interrupted) return;
  std::lock_guard lock(state.mutex);
  say(state, text);
}

}  // namespace vantorelle
