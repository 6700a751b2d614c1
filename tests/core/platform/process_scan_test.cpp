#include "platform/process_scan.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace vantorelle::platform {
namespace {

// A child that waits to be killed.
pid_t fork_idle_child() {
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (;;) ::pause();
  }
  return pid;
}

// Our children are found without reading every process: those a thread forked (and kept when
// the thread ended) as well as the main thread's, with this process as their parent, just as the
// whole list shows them.
TEST(ProcessScan, OwnChildrenAreTheChildrenOfEveryThread) {
  std::vector<pid_t> forked{fork_idle_child()};
  std::thread([&] { forked.push_back(fork_idle_child()); }).join();
  ASSERT_EQ(forked.size(), 2U);
  ASSERT_GT(forked[0], 0);
  ASSERT_GT(forked[1], 0);
  const std::vector<ProcessEntry> children = list_own_children();
  const std::vector<ProcessEntry> everyone = list_processes();
  for (const pid_t pid : forked) {
    SCOPED_TRACE(pid);
    const auto child = std::ranges::find(children, pid, &ProcessEntry::pid);
    ASSERT_NE(child, children.end());
    EXPECT_EQ(child->parent, ::getpid());
    const auto listed = std::ranges::find(everyone, pid, &ProcessEntry::pid);
    ASSERT_NE(listed, everyone.end());
    EXPECT_EQ(listed->parent, child->parent);
    EXPECT_EQ(listed->group, child->group);
  }
  for (const ProcessEntry& child : children) EXPECT_EQ(child.parent, ::getpid());
  for (const pid_t pid : forked) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
}

}  // namespace
}  // namespace vantorelle::platform
