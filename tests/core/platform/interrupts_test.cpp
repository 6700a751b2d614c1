// Interrupts that come before a command has said how it takes them: held for the handler it sets,
// or given their default action once it says it sets none. Each case runs in a child process of
// its own, as the listener and its handler last as long as the process.
#include "platform/interrupts.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

namespace vantorelle::platform {
namespace {

using namespace std::chrono_literals;

// Waits (generously) until the listener has taken the interrupt raised at the process.
bool taken_by_listener() {
  for (auto waited = 0ms; waited < 30s; waited += 1ms) {
    sigset_t pending;
    sigpending(&pending);
    if (!sigismember(&pending, SIGINT)) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

enum class Then { SetHandler, Release };

// The child's status: exits 0 when its handler was called once, dies by the signal otherwise.
int status_after_early_interrupt(Then then) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!start_interrupt_listener() || ::kill(::getpid(), SIGINT) != 0 || !taken_by_listener()) {
      ::_exit(2);
    }
    // However late after the press the handler comes, the press reaches it.
    std::this_thread::sleep_for(20ms);
    if (then == Then::Release) {
      release_interrupts();
      ::_exit(3);
    }
    static std::atomic<int> calls = 0;
    if (!set_interrupt_handler([] { ++calls; })) ::_exit(4);
    for (auto waited = 0ms; calls == 0 && waited < 30s; waited += 1ms) {
      std::this_thread::sleep_for(1ms);
    }
    ::_exit(calls == 1 ? 0 : 5);
  }
  int status = -1;
  ::waitpid(pid, &status, 0);
  return status;
}

TEST(Interrupts, APressBeforeAnyHandlerIsHeldForTheFirstOneSet) {
  const int status = status_after_early_interrupt(Then::SetHandler);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Interrupts, APressHeldForNoHandlerEndsTheProcessByItsSignal) {
  const int status = status_after_early_interrupt(Then::Release);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGINT);
}

}  // namespace
}  // namespace vantorelle::platform
