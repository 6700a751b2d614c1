#include "operator_terminal.hpp"

#include <atomic>
#include <condition_variable>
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
  std::condition_variable watch_ended;
  std::atomic<bool> interrupted = false;
  bool closing = false;
  bool watching = false;
  bool watched = false;  // the watch is over: the reader went, or could not be waited for
  std::string notice;
  bool opened = false;
  std::optional<platform::ControllingTerminal> terminal;
};

// Never destroyed: the watch of a reader may still wait while the program ends.
Fallback& fallback() {
  static auto* state = new Fallback();
  return *state;
}

// Under the lock. The terminal is opened at its first use, only ever after an interrupt.
const platform::ControllingTerminal* terminal(Fallback& state) {
  if (!state.opened) {
    state.terminal = platform::ControllingTerminal::open();
    state.opened = true;
  }
  return state.terminal ? &*state.terminal : nullptr;
}

// Under the lock.
void say(Fallback& state, std::string_view text) {
  if (const auto* shown = terminal(state)) shown->write_in_foreground(text);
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
  if (state.watching || state.closing || !stream.reader_may_go()) return;
  try {
    std::thread([&state, &stream] {
      const bool gone = stream.wait_until_reader_gone();
      std::lock_guard watched(state.mutex);
      if (gone && !state.closing) say(state, state.notice);
      state.watched = true;
      state.watch_ended.notify_all();
    }).detach();
    state.watching = true;
  } catch (const std::system_error&) {
    // Without a watch the notice is only where the stream took it.
  }
}

void await_watched_notice(std::chrono::milliseconds limit) {
  Fallback& state = fallback();
  std::unique_lock lock(state.mutex);
  if (!state.watching) return;
  const platform::ControllingTerminal* shown = terminal(state);
  if (shown == nullptr || !shown->in_foreground()) return;
  state.watch_ended.wait_for(lock, limit, [&state] { return state.watched; });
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
