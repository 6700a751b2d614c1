#include "platform/interrupts.hpp"

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace vantorelle::platform {
namespace {

sigset_t interrupt_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

// Lives until the process ends and is never destroyed: the listener may still be waiting while
// static destructors run at exit.
struct ListenerState {
  std::mutex mutex;
  bool started = false;
  bool holding = true;    // until a handler is set or the interrupts are released
  std::vector<int> held;  // the signals of the interrupts held meanwhile, in order
  std::shared_ptr<std::function<void()>> handler;
};

ListenerState& listener_state() {
  static auto* state = new ListenerState();
  return *state;
}

// The default action of `sig`, taken on this thread: with the default disposition restored and
// the signal unblocked here, raising it ends the process exactly as an unhandled one would.
void take_default_action(int sig) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigaction(sig, &dfl, nullptr);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  ::raise(sig);
}

void listen_for_interrupts() {
  const sigset_t set = interrupt_signals();
  for (;;) {
    int sig = 0;
    if (::sigwait(&set, &sig) != 0) continue;
    std::shared_ptr<std::function<void()>> handler;
    {
      ListenerState& state = listener_state();
      std::lock_guard lock(state.mutex);
      handler = state.handler;
      if (!handler && state.holding) {
        state.held.push_back(sig);
        continue;
      }
    }
    if (handler) {
      (*handler)();
    } else {
      take_default_action(sig);
    }
  }
}

}  // namespace

IoResult<void> start_interrupt_listener() {
  ListenerState& state = listener_state();
  std::lock_guard lock(state.mutex);
  if (state.started) return {};
  const sigset_t set = interrupt_signals();
  if (int rc = ::pthread_sigmask(SIG_BLOCK, &set, nullptr); rc != 0) {
    return std::unexpected(IoError::from_errno(rc));
  }
  try {
    std::thread(listen_for_interrupts).detach();
  } catch (const std::system_error& e) {
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    return std::unexpected(IoError::from_error_code(e.code()));
  }
  state.started = true;
  return {};
}

IoResult<void> set_interrupt_handler(std::function<void()> handler) {
  ListenerState& state = listener_state();
  std::unique_lock lock(state.mutex);
  if (!state.started) {
    return std::unexpected(IoError::custom(IoError::Kind::Unsupported,
                                           "no thread is listening for interrupt signals"));
  }
  state.handler = std::make_shared<std::function<void()>>(std::move(handler));
  state.holding = false;
  const std::vector<int> held = std::exchange(state.held, {});
  const std::shared_ptr<std::function<void()>> taking = state.handler;
  lock.unlock();
  for (size_t i = 0; i < held.size(); ++i) (*taking)();
  return {};
}

void release_interrupts() {
  ListenerState& state = listener_state();
  std::unique_lock lock(state.mutex);
  if (!state.holding) return;
  state.holding = false;
  const std::vector<int> held = std::exchange(state.held, {});
  lock.unlock();
  if (!held.empty()) take_default_action(held.front());
}

void exit_immediately(int status) {
  ::_exit(status);
}

}  // namespace vantorelle::platform
