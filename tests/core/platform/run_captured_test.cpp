// Running a program to its end with both outputs captured and a deadline.
#include "platform/run_captured.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "process_table.hpp"

namespace vantorelle::platform {
namespace {

using namespace std::chrono_literals;

IoResult<CapturedRun> run_child(std::vector<std::string> args,
                                std::chrono::milliseconds limit = 30s) {
  SpawnOptions options;
  options.program = VANTORELLE_TOOL_PROC_CHILD;
  options.args = std::move(args);
  return run_captured(options, ChildProcess::Clock::now() + limit);
}

TEST(RunCaptured, BothStreamsInFullAndTheExitCode) {
  // More than a pipe holds on each stream: neither may block the other.
  std::string chunk(60000, 'o');
  std::vector<std::string> args;
  for (int i = 0; i < 4; ++i) {
    args.push_back("echo " + chunk);
    args.push_back("err " + chunk);
  }
  args.push_back("exit 3");
  auto run = run_child(args);
  ASSERT_TRUE(run) << run.error().display();
  ASSERT_TRUE(run->status);
  EXPECT_EQ(run->status->code(), 3);
  EXPECT_EQ(run->out.size(), 4 * (chunk.size() + 1));
  EXPECT_EQ(run->err.size(), 4 * (chunk.size() + 1));
}

TEST(RunCaptured, ExitWhileADescendantHoldsThePipes) {
  auto run = run_child({"hold", "exit 0"});
  ASSERT_TRUE(run) << run.error().display();
  ASSERT_TRUE(run->status) << "reported as a timeout";
  EXPECT_TRUE(run->status->success());
  ASSERT_TRUE(run->out.starts_with("held "));
  pid_t held = std::stoi(run->out.substr(5));
  EXPECT_TRUE(testing::eventually([&] { return !testing::process_alive(held); }));
}

TEST(RunCaptured, ExitWhileAnEscapedDescendantHoldsThePipes) {
  // The descendant left the process group, so reaping the program does not end it; it keeps the
  // pipes open for as long as it lives.
  auto run = run_child({"escape", "exit 0"}, 120s);
  ASSERT_TRUE(run) << run.error().display();
  ASSERT_TRUE(run->out.starts_with("escaped ")) << run->out;
  const pid_t escaped = std::stoi(run->out.substr(8));
  ::kill(escaped, SIGKILL);
  ASSERT_TRUE(run->status) << "waited for the escaped descendant until the deadline";
  EXPECT_TRUE(run->status->success());
}

TEST(RunCaptured, DeadlineKillsTheProgram) {
  // The deadline must fall after the program has told its pid, which a slow machine (or a
  // sanitized build) may not reach within a short one: the deadline doubles until it does.
  for (std::chrono::milliseconds limit = 200ms;; limit *= 2) {
    auto run = run_child({"echo started", "pid", "sleep 600000"}, limit);
    ASSERT_TRUE(run) << run.error().display();
    EXPECT_FALSE(run->status);
    if (!run->out.starts_with("started\npid ") || !run->out.ends_with('\n')) {
      ASSERT_LT(limit, 60s) << "the program never told its pid: " << run->out;
      continue;
    }
    pid_t pid = std::stoi(run->out.substr(12));
    EXPECT_FALSE(testing::process_alive(pid));
    return;
  }
}

TEST(RunCaptured, ProgramThatCannotStart) {
  SpawnOptions options;
  options.program = "/nonexistent/program";
  auto run = run_captured(options, ChildProcess::Clock::now() + 1s);
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().kind(), IoError::Kind::NotFound);
}

}  // namespace
}  // namespace vantorelle::platform

namespace vantorelle::platform {
namespace {

using namespace std::chrono_literals;

IoResult<CapturedRun> feed_shell(const std::string& script, std::string_view input,
                                 std::chrono::milliseconds limit = 60s,
                                 size_t keep_bytes = SIZE_MAX) {
  SpawnOptions options;
  options.program = "/bin/sh";
  options.args = {"-c", script};
  auto child = ChildProcess::spawn(options);
  if (!child) return std::unexpected(child.error());
  return capture_child(*child, input, ChildProcess::Clock::now() + limit, keep_bytes);
}

TEST(CaptureChild, ChildThatWritesMuchBeforeReadingItsInputBlocksNobody) {
  // Far more than a pipe holds, in every direction at once.
  std::string input(1 << 20, 'i');
  auto run = feed_shell("head -c 1048576 /dev/zero >&2; cat", input);
  ASSERT_TRUE(run) << run.error().display();
  ASSERT_TRUE(run->status);
  EXPECT_TRUE(run->status->success());
  EXPECT_FALSE(run->input_error);
  EXPECT_EQ(run->err.size(), 1u << 20);
  EXPECT_EQ(run->out, input);
}

TEST(CaptureChild, FloodedOutputsKeepOnlyTheirTails) {
  auto run = feed_shell(
      "cat >/dev/null; head -c 20000000 /dev/zero; echo END; head -c 20000000 /dev/zero >&2; "
      "echo LAST >&2",
      "request", 120s, 4096);
  ASSERT_TRUE(run) << run.error().display();
  ASSERT_TRUE(run->status);
  EXPECT_EQ(run->out.size(), 4096u);
  EXPECT_TRUE(run->out.ends_with(std::string(100, '\0') + "END\n"));
  EXPECT_EQ(run->err.size(), 4096u);
  EXPECT_TRUE(run->err.ends_with("LAST\n"));
}

TEST(CaptureChild, InputClosedAfterTheLastByte) {
  auto run = feed_shell("wc -c", "12345");
  ASSERT_TRUE(run) << run.error().display();
  ASSERT_TRUE(run->status);
  EXPECT_EQ(run->out.find_first_not_of(' '), run->out.find('5'));
  EXPECT_EQ(run->out.substr(run->out.find('5')), "5\n");
}

TEST(CaptureChild, ChildThatStopsReadingStillGivesItsExitAndOutput) {
  auto run =
      feed_shell("exec 0<&-; sleep 0.2; echo 'no such job' >&2; exit 3", std::string(1 << 20, 'i'));
  ASSERT_TRUE(run) << run.error().display();
  ASSERT_TRUE(run->input_error);
  EXPECT_EQ(run->input_error->kind(), IoError::Kind::BrokenPipe);
  ASSERT_TRUE(run->status);
  EXPECT_EQ(run->status->code(), 3);
  EXPECT_EQ(run->err, "no such job\n");
}

TEST(CaptureChild, ChildThatStopsReadingAndHangsIsKilledSoon) {
  // Its pid is out before its input closes, so the kill that follows cannot come first.
  auto run = feed_shell("echo $$; exec 0<&-; exec sleep 600", std::string(1 << 20, 'i'));
  ASSERT_TRUE(run) << run.error().display();
  ASSERT_TRUE(run->input_error);
  EXPECT_FALSE(run->status);
  ASSERT_TRUE(run->out.ends_with('\n')) << run->out;
  EXPECT_FALSE(testing::process_alive(std::stoi(run->out)));
}

TEST(CaptureChild, DeadlineKillsAChildThatNeverEnds) {
  // The deadline must fall after the child has told its pid, which a busy machine may not reach
  // within a short one: the deadline doubles until it does.
  for (std::chrono::milliseconds limit = 300ms;; limit *= 2) {
    auto run = feed_shell("cat >/dev/null; echo $$; exec sleep 600", "x", limit);
    ASSERT_TRUE(run) << run.error().display();
    EXPECT_FALSE(run->status);
    if (!run->out.ends_with('\n')) {
      ASSERT_LT(limit, 60s) << "the child never told its pid: " << run->out;
      continue;
    }
    EXPECT_FALSE(testing::process_alive(std::stoi(run->out)));
    return;
  }
}

}  // namespace
}  // namespace vantorelle::platform
