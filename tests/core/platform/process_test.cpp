/*
 * Exercises ChildProcess against the proc_child helper, which takes commands from its arguments
 * and stdin and reports on stdout. Each test spawns the helper with SpawnOptions and takes the
 * pipe ends it needs. It then checks the child from outside through /proc readings, its pipes and
 * the wait status. Several tests have the helper fork a holder or launch an engine, so that group
 * killing, reaping and signal isolation can be checked on processes the test did not start itself.
 * Waits that depend on the kernel finishing asynchronously go through eventually.
 */
#include "platform/process.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "child_io.hpp"
#include "platform/fd.hpp"
#include "process_table.hpp"
#include "temp_dir.hpp"

namespace vantorelle::platform {
namespace {

using testing::eventually;
using testing::process_alive;
using testing::read_all;
using testing::read_line;
using testing::TempDir;
namespace fs = std::filesystem;

// Each argument is one command for proc_child, as in "echo hello" or "exit 3".
SpawnOptions child_options(std::vector<std::string> args) {
  SpawnOptions options;
  options.program = VANTORELLE_TOOL_PROC_CHILD;
  options.args = std::move(args);
  return options;
}

// A failed spawn is recorded as a test failure with the error's display text.
ChildProcess spawn_child(std::vector<std::string> args) {
  auto child = ChildProcess::spawn(child_options(std::move(args)));
  EXPECT_TRUE(child) << child.error().display();
  return std::move(*child);
}

// The pid that follows `prefix` on the next line of the child's output.
pid_t read_pid(int fd, const std::string& prefix) {
  // Returns -1 when the stream ended, so a caller still gets a value after the failed expectation.
  auto line = read_line(fd);
  EXPECT_TRUE(line && line->starts_with(prefix)) << line.value_or("<end>");
  return line ? std::stoi(line->substr(prefix.size())) : -1;
}

// The shebang content gives the file a form the kernel could run, so only the permissions decide
// whether it is executable.
void make_file(const fs::path& path, fs::perms perms) {
  std::ofstream(path) << "#!/bin/sh\n";
  fs::permissions(path, perms);
}

TEST(ChildProcess, PipesAllThreeStreamsAndReportsTheExitCode) {
  auto child = spawn_child({"echo hello", "err oops", "exit 3"});
  auto out = child.take_stdout();
  auto err = child.take_stderr();
  EXPECT_EQ(read_all(out.get()), "hello\n");
  EXPECT_EQ(read_all(err.get()), "oops\n");
  auto status = child.wait_for(std::chrono::seconds(60));
  // The outer result is an error or a value; the inner one is empty when the deadline passed while
  // the child still ran.
  ASSERT_TRUE(status && *status);
  EXPECT_EQ((*status)->code(), 3);
  EXPECT_FALSE((*status)->success());
}

TEST(ChildProcess, PassesEachArgumentUnchangedWithoutAShell) {
  // Spaces, an empty string, quotes, "$", ";" and "*" each come back verbatim, which shows no
  // shell split, expanded or dropped anything.
  std::vector<std::string> args = {"a b", "", "'quoted'", "$HOME", "x;y", "\"z\"", "*"};
  auto options = child_options({"--print-args"});
  options.args.insert(options.args.end(), args.begin(), args.end());
  auto child = ChildProcess::spawn(options);
  ASSERT_TRUE(child) << child.error().display();
  auto out = child->take_stdout();
  std::string expected;
  for (const auto& arg : args) expected += "arg:" + arg + "\n";
  EXPECT_EQ(read_all(out.get()), expected);
}

TEST(ChildProcess, SetsEnvironmentOnTopOfOursAndTheWorkingDirectory) {
  TempDir dir;
  ::setenv("VANTORELLE_INHERITED", "kept", 1);
  ::setenv("VANTORELLE_REPLACED", "old", 1);
  auto options = child_options({"env VANTORELLE_INHERITED", "env VANTORELLE_REPLACED",
                                "env VANTORELLE_NEW", "cwd", "exit 0"});
  // The name VANTORELLE_REPLACED appears twice and the later entry wins ("new"). "x=y" keeps its
  // "=" because the name and value are kept apart.
  options.env = {
      {"VANTORELLE_REPLACED", "first"}, {"VANTORELLE_NEW", "x=y"}, {"VANTORELLE_REPLACED", "new"}};
  options.dir = dir.path();
  auto child = ChildProcess::spawn(options);
  ASSERT_TRUE(child) << child.error().display();
  auto out = child->take_stdout();
  // The child reports its working directory with symlinks resolved, so the expectation is
  // canonicalised too.
  EXPECT_EQ(read_all(out.get()),
            "VANTORELLE_INHERITED=kept\nVANTORELLE_REPLACED=new\nVANTORELLE_NEW=x=y\n" +
                fs::canonical(dir.path()).string() + "\n");
}

// The child guard's mark reaches every child as we have it: a caller's environment for the child
// neither replaces nor removes it, and cannot add one we do not have.
TEST(ChildProcess, KeepsTheGuardMarkWhateverTheEnvironmentSays) {
  auto spawn_env = [](std::vector<std::pair<std::string, std::string>> env,
                      std::vector<std::string> remove, std::vector<std::string> prefixes) {
    auto options = child_options({"env VANTORELLE_GUARD", "exit 0"});
    options.env = std::move(env);
    options.env_remove = std::move(remove);
    options.env_remove_prefixes = std::move(prefixes);
    auto child = ChildProcess::spawn(options);
    EXPECT_TRUE(child) << child.error().display();
    if (!child) return std::string();
    auto out = child->take_stdout();
    return read_all(out.get());
  };
  const char* before = std::getenv("VANTORELLE_GUARD");
  const std::optional<std::string> saved =
      before ? std::optional<std::string>(before) : std::nullopt;
  ::unsetenv("VANTORELLE_GUARD");
  // With no mark in our environment, a caller-given one is dropped, and the child sees it unset.
  EXPECT_EQ(spawn_env({{"VANTORELLE_GUARD", "1:2"}}, {}, {}), "VANTORELLE_GUARD unset\n");
  ::setenv("VANTORELLE_GUARD", "7:8,9:10", 1);
  // An empty value, an explicit removal and a prefix removal each leave our mark "7:8,9:10" in
  // place.
  EXPECT_EQ(spawn_env({{"VANTORELLE_GUARD", ""}}, {}, {}), "VANTORELLE_GUARD=7:8,9:10\n");
  EXPECT_EQ(spawn_env({}, {"VANTORELLE_GUARD"}, {}), "VANTORELLE_GUARD=7:8,9:10\n");
  EXPECT_EQ(spawn_env({}, {}, {"VANTORELLE_"}), "VANTORELLE_GUARD=7:8,9:10\n");
  // Restores whatever mark this process started with, so later tests see an unchanged environment.
  if (saved) {
    ::setenv("VANTORELLE_GUARD", saved->c_str(), 1);
  } else {
    ::unsetenv("VANTORELLE_GUARD");
  }
}

TEST(ChildProcess, ReportsTheErrnoOfEachFailedStartStep) {
  TempDir dir;
  make_file(dir.path() / "not-executable", fs::perms::owner_read | fs::perms::owner_write);
  struct Case {
    std::string name;
    SpawnOptions options;
    int errno_value;
  };
  auto program = [](std::string name) {
    SpawnOptions options;
    options.program = std::move(name);
    return options;
  };
  auto missing_dir = child_options({});
  missing_dir.dir = dir.path() / "missing";
  // A bare name is searched in PATH; the missing working directory fails with ENOENT even though
  // the program exists.
  std::vector<Case> cases = {
      {"missing program", program((dir.path() / "nothing").string()), ENOENT},
      {"bare name not in PATH", program("vantorelle-no-such-program"), ENOENT},
      {"not executable", program((dir.path() / "not-executable").string()), EACCES},
      {"missing working directory", missing_dir, ENOENT},
  };
  for (const auto& c : cases) {
    auto child = ChildProcess::spawn(c.options);
    ASSERT_FALSE(child) << c.name;
    EXPECT_EQ(child.error().os_code(), c.errno_value) << c.name;
  }
  // Only the working directory is named: the other steps are the program's own.
  auto lost = ChildProcess::spawn(missing_dir);
  ASSERT_FALSE(lost);
  // Only this failure carries the directory's name in its message.
  EXPECT_EQ(lost.error().display(), "working directory '" + (dir.path() / "missing").string() +
                                        "': No such file or directory");
}

TEST(ChildProcess, RefusesACpuBeyondTheLinuxCpuSet) {
  auto options = child_options({});
  // One CPU out of range refuses the whole spawn, even though CPU 0 alone would be accepted.
  options.cpus = {0, 1024};
  auto child = ChildProcess::spawn(options);
  ASSERT_FALSE(child);
  EXPECT_EQ(child.error().display(), "logical CPU is outside the Linux CPU set (0-1023)");
}

TEST(ResolveExecutable, SearchesPathEntriesInOrderForAnExecutableFile) {
  TempDir dir;
  const auto& root = dir.path();
  for (auto sub : {"a", "b", "c", "d"}) fs::create_directories(root / sub);
  make_file(root / "a" / "prog", fs::perms::owner_read);
  fs::create_directories(root / "c" / "prog");
  make_file(root / "b" / "prog", fs::perms::owner_all);
  make_file(root / "d" / "prog", fs::perms::owner_all);
  make_file(root / "prog", fs::perms::owner_all);
  struct Case {
    std::string path_list;
    std::string program;
    std::optional<fs::path> found;
    int errno_value;
  };
  // Traces for "a:c:b:d": a/prog only readable, c/prog a directory, so b/prog is found. "a:c"
  // finds only a non-executable file, giving EACCES; "c" finds none, giving ENOENT. An empty entry
  // means root itself, so "a::b" and "" find root/prog. "b/prog" has a slash and is taken from
  // root with no search; an empty program gives ENOENT.
  std::vector<Case> cases = {
      {"a:c:b:d", "prog", root / "b" / "prog", 0}, {"d:b", "prog", root / "d" / "prog", 0},
      {"a:c", "prog", std::nullopt, EACCES},       {"c", "prog", std::nullopt, ENOENT},
      {"a::b", "prog", root / "" / "prog", 0},     {"", "prog", root / "" / "prog", 0},
      {"a", "b/prog", root / "b/prog", 0},         {"a", "", std::nullopt, ENOENT},
  };
  for (const auto& c : cases) {
    auto found = resolve_executable(c.program, c.path_list, root);
    if (c.found) {
      ASSERT_TRUE(found) << c.path_list << " " << c.program;
      EXPECT_EQ(fs::weakly_canonical(*found), fs::weakly_canonical(*c.found)) << c.path_list;
    } else {
      ASSERT_FALSE(found) << c.path_list;
      EXPECT_EQ(found.error().os_code(), c.errno_value) << c.path_list;
    }
  }
}

TEST(ChildProcess, RunsInItsOwnProcessGroupWithDefaultSignals) {
  // SIGPIPE is ignored here so that the SigIgn check below has a disposition the child could
  // wrongly inherit.
  ignore_sigpipe();
  // A signal this thread blocks stays blocked here, and the child does not inherit the block.
  sigset_t usr1;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  sigset_t before;
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &usr1, &before), 0);
  auto child = spawn_child({"pid"});
  sigset_t after;
  ::pthread_sigmask(SIG_SETMASK, &before, &after);
  // The block on SIGUSR1 is still in place in our thread after the spawn, and SIGUSR2 keeps its
  // earlier state.
  EXPECT_EQ(sigismember(&after, SIGUSR1), 1);
  EXPECT_EQ(sigismember(&after, SIGUSR2), sigismember(&before, SIGUSR2));
  auto out = child.take_stdout();
  auto line = read_line(out.get());
  ASSERT_TRUE(line);
  // Both numbers equal the child's pid, so it leads its own process group.
  EXPECT_EQ(*line, "pid " + std::to_string(child.pid()) + " " + std::to_string(child.pid()));
  EXPECT_NE(::getpgrp(), child.pid());
  // We ignore SIGPIPE; the engine must not inherit that.
  EXPECT_EQ(testing::task_status_value(child.pid(), std::to_string(child.pid()), "SigIgn"),
            "0000000000000000");
  // All-zero SigBlk shows the SIGUSR1 blocked in our thread did not pass to the child.
  EXPECT_EQ(testing::task_status_value(child.pid(), std::to_string(child.pid()), "SigBlk"),
            "0000000000000000");
}

// A child asked to lead its own session is its own group too, so a kill of the group still ends
// its tree; one not asked stays in our session.
TEST(ChildProcess, LeadsASessionOfItsOwnWhenAsked) {
  for (const bool own : {true, false}) {
    SCOPED_TRACE(own ? "own session" : "our session");
    SpawnOptions options = child_options({"sleep 100000"});
    options.own_session = own;
    auto child = ChildProcess::spawn(options);
    ASSERT_TRUE(child) << child.error().display();
    EXPECT_EQ(::getpgid(child->pid()), child->pid());
    // Asked for its own session, its session id is its pid; otherwise it shares ours.
    EXPECT_EQ(::getsid(child->pid()), own ? child->pid() : ::getsid(0));
    ASSERT_TRUE(child->kill_tree());
    // kill_tree has reaped the child, so its pid already reads as not alive.
    EXPECT_FALSE(process_alive(child->pid()));
  }
}

TEST(ChildProcess, DoesNotLeakOurPipesIntoAnotherChild) {
  auto first = spawn_child({});
  auto second = spawn_child({"sleep 100000"});
  // Builds the text that a /proc fd symlink shows for a pipe, so descriptors of two processes can
  // be compared by inode.
  auto inode = [](int fd) {
    struct stat st {};
    ::fstat(fd, &st);
    return "pipe:[" + std::to_string(st.st_ino) + "]";
  };
  auto in = first.take_stdin();
  auto out = first.take_stdout();
  auto err = first.take_stderr();
  // Any of these three pipe inodes in the second child's fd table would mean the first child's
  // pipes leaked into it.
  std::vector<std::string> ours = {inode(in.get()), inode(out.get()), inode(err.get())};
  auto fd_dir = "/proc/" + std::to_string(second.pid()) + "/fd";
  for (const auto& name : testing::list_dir(fd_dir)) {
    std::error_code ec;
    auto target = fs::read_symlink(fd_dir + "/" + name, ec).string();
    for (const auto& pipe : ours) EXPECT_NE(target, pipe) << "fd " << name;
  }
}

TEST(ChildProcess, KillTreeLeavesNoProcessOfTheGroup) {
  auto child = spawn_child({"hold"});
  auto out = child.take_stdout();
  pid_t holder = read_pid(out.get(), "held ");
  pid_t group = child.pid();
  ASSERT_TRUE(process_alive(holder));
  // Two members: the child and the holder it forked into its group.
  EXPECT_EQ(testing::live_group_members(group).size(), 2u);

  auto status = child.kill_tree();
  ASSERT_TRUE(status) << status.error().display();
  // The status is the child's own: it ended by SIGKILL.
  EXPECT_EQ(status->signal(), SIGKILL);
  EXPECT_TRUE(eventually([&] { return testing::live_group_members(group).empty(); }));
  // The holder's end of the pipe is gone with it.
  EXPECT_FALSE(read_line(out.get()));
  // A second kill_tree on the already reaped child gives back the same status rather than an
  // error.
  auto again = child.kill_tree();
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *status);
}

// A child started with a stop grace is asked to end first: one that obeys SIGTERM ends its own
// way, one that ignores it is killed once the grace has passed.
TEST(ChildProcess, KillTreeWithAGraceSendsSigtermFirst) {
  struct Case {
    const char* on_term;
    std::optional<int> code;
    std::optional<int> signal;
  };
  // An "exit 7" trap obeys SIGTERM and exits with 7. The empty trap ignores SIGTERM, so the child
  // outlives the 300 ms grace and ends by SIGKILL.
  const Case cases[] = {{"exit 7", 7, std::nullopt}, {"", std::nullopt, SIGKILL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.on_term);
    SpawnOptions options;
    options.program = "/bin/sh";
    options.args = {"-c", std::string("trap '") + c.on_term +
                              "' TERM; echo ready; while :; do sleep 0.05; done"};
    options.stop_grace = std::chrono::milliseconds(300);
    auto child = ChildProcess::spawn(options);
    ASSERT_TRUE(child) << child.error().display();
    auto out = child->take_stdout();
    // Waiting for "ready" makes sure the trap is set before kill_tree sends SIGTERM.
    ASSERT_EQ(read_line(out.get()), "ready");
    const pid_t group = child->pid();
    auto status = child->kill_tree();
    ASSERT_TRUE(status) << status.error().display();
    EXPECT_EQ(status->code(), c.code);
    EXPECT_EQ(status->signal(), c.signal);
    EXPECT_TRUE(eventually([&] { return testing::live_group_members(group).empty(); }));
  }
}

TEST(ChildProcess, ReapingAnExitedChildSweepsWhatItLeftInItsGroup) {
  auto child = spawn_child({"hold"});
  auto out = child.take_stdout();
  pid_t holder = read_pid(out.get(), "held ");
  auto in = child.take_stdin();
  // The child exits on its own while the holder it forked is still running in its group.
  ASSERT_TRUE(write_all(in.get(), "exit 0\n"));
  auto status = child.wait_for(std::chrono::seconds(60));
  ASSERT_TRUE(status && *status);
  EXPECT_EQ((*status)->code(), 0);
  EXPECT_TRUE(eventually([&] { return !process_alive(holder); }));
}

TEST(ChildProcess, WaitWithADeadlineReturnsWhileTheChildRuns) {
  auto child = spawn_child({"sleep 100000"});
  // A 20 ms deadline on a sleeping child is a success holding no status, not an error.
  auto waited = child.wait_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(waited);
  EXPECT_FALSE(*waited);
  auto polled = child.try_wait();
  ASSERT_TRUE(polled);
  EXPECT_FALSE(*polled);
  ASSERT_TRUE(child.kill_tree());
  auto after = child.try_wait();
  // After kill_tree, a poll returns the stored SIGKILL status.
  ASSERT_TRUE(after && *after);
  EXPECT_EQ((*after)->signal(), SIGKILL);
}

TEST(ChildProcess, WritingToAnExitedChildIsAnErrorValue) {
  auto child = spawn_child({"exit 0"});
  auto in = child.take_stdin();
  ASSERT_TRUE(child.wait_for(std::chrono::seconds(60)).value().has_value());
  // The child has exited and closed its read end, so the write fails with the BrokenPipe kind.
  auto written = write_all(in.get(), "hello\n");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind(), IoError::Kind::BrokenPipe);
}

TEST(ChildProcess, InterruptToTheParentsGroupDoesNotReachTheChild) {
  // A helper plays the manager: it ignores SIGINT, as ours would handle it, and starts a child.
  auto manager = spawn_child({"ignore SIGINT", "launch"});
  auto in = manager.take_stdin();
  auto out = manager.take_stdout();
  pid_t engine = read_pid(out.get(), "launched ");
  ASSERT_TRUE(process_alive(engine));

  // SIGINT (bit 2) is not ignored in the engine: it would die if the signal reached it.
  EXPECT_EQ(testing::task_status_value(engine, std::to_string(engine), "SigIgn"),
            "0000000000000000");

  // A negative pid sends to every process in the manager's group.
  ASSERT_EQ(::kill(-manager.pid(), SIGINT), 0);
  // A signal sent is acted on before its target runs again, so an engine that answers after the
  // kill has had it if it was ever going to.
  ASSERT_TRUE(write_all(in.get(), "ask ping\n"));
  // The ping is relayed through the manager to the engine, so this answer shows the engine is
  // still running after the signal.
  EXPECT_EQ(read_line(out.get()), "answered ping");
  EXPECT_TRUE(process_alive(engine));
  EXPECT_TRUE(process_alive(manager.pid()));
}

TEST(ChildProcess, ChildDiesWithItsParent) {
  auto manager = spawn_child({"launch"});
  auto out = manager.take_stdout();
  pid_t engine = read_pid(out.get(), "launched ");
  ASSERT_TRUE(process_alive(engine));
  // The engine is in a group of its own, so this kills the manager alone.
  ASSERT_TRUE(manager.kill_tree());
  // The engine's end follows the manager's death asynchronously, so it is polled instead of
  // checked once.
  EXPECT_TRUE(eventually([&] { return !process_alive(engine); }));
}

}  // namespace
}  // namespace vantorelle::platform
