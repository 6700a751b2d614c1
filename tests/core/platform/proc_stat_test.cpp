#include "platform/proc_stat.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

namespace vantorelle::platform {
namespace {

// The fields after the command name are counted wherever it puts spaces and parentheses; a
// line that ends before the start time holds nothing.
TEST(ProcStat, ReadsTheFieldsAfterTheCommandName) {
  // pid (comm) state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime
  // stime cutime cstime priority nice threads itrealvalue starttime vsize ...
  const std::string tail = " 1 0 -1 4194560 10 0 0 0 7 8 30 12 20 0 1 0 987654 1024 5";
  struct Case {
    std::string line;
    std::optional<ProcStat> expected;
  };
  const std::vector<Case> cases = {
      {"4321 (engine) S 4000 4000" + tail, ProcStat{4321, 4000, 4000, 42, 987654, 1}},
      {"4321 (a) b (c) R 1 77" + tail, ProcStat{4321, 1, 77, 42, 987654, 1}},
      {"4321 () Z 2 2" + tail, ProcStat{4321, 2, 2, 42, 987654, 1}},
      {"4321 (engine) S 4000 4000 1 0 -1 4194560 10 0 0 0 7 8 30 12 20 0 1 0", std::nullopt},
      {"4321 (engine) S 4000 4000 x" + tail, std::nullopt},
      {"4321 (engine", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(parse_proc_stat(c.line), c.expected);
  }
}

// A held descriptor reads its process while it runs and once it has exited, and nothing once
// it has been waited for: its number may then name a stranger, which must not be read.
TEST(ProcStat, AHeldDescriptorReadsItsProcessUntilItIsWaitedFor) {
  const pid_t child = ::fork();
  if (child == 0) {
    for (;;) ::pause();
  }
  ASSERT_GT(child, 0);
  const UniqueFd held = open_proc_stat(child);
  ASSERT_TRUE(held.valid());
  const auto running = read_proc_stat(held.get());
  ASSERT_TRUE(running);
  EXPECT_EQ(running->pid, child);
  EXPECT_EQ(running->parent, ::getpid());
  const auto own = read_proc_stat(open_proc_stat(::getpid()).get());
  ASSERT_TRUE(own);
  EXPECT_GE(running->start_ticks, own->start_ticks);

  ::kill(child, SIGKILL);
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
  const auto exited = read_proc_stat(held.get());
  ASSERT_TRUE(exited);
  EXPECT_EQ(exited->start_ticks, running->start_ticks);

  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  EXPECT_EQ(read_proc_stat(held.get()), std::nullopt);
  EXPECT_EQ(read_proc_stat(-1), std::nullopt);
}

}  // namespace
}  // namespace vantorelle::platform
