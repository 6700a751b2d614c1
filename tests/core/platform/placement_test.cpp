/*
 * Checks that CPU affinity and nice values set on a spawned proc_child reach each of its threads,
 * including threads it starts afterwards, and that failures come back as error values.
 * ThreadedChild spawns the helper, keeps its stdin and stdout, and drives it with "threads N"
 * lines. per_task then reads one /proc status key for every thread. The tests compare those
 * readings with a list of one repeated value whose length is the expected thread count.
 */
#include "platform/placement.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "child_io.hpp"
#include "platform/fd.hpp"
#include "platform/process.hpp"
#include "process_table.hpp"

namespace vantorelle::platform {
namespace {

using testing::read_line;

// A proc_child with `threads` extra threads, all started before it answers.
struct ThreadedChild {
  // Each non-empty cpus list goes into SpawnOptions, so the spawn itself applies the affinity
  // rather than a later call.
  explicit ThreadedChild(int threads, std::vector<std::uint32_t> cpus = {}) {
    SpawnOptions options;
    options.program = VANTORELLE_TOOL_PROC_CHILD;
    options.cpus = std::move(cpus);
    auto spawned = ChildProcess::spawn(options);
    EXPECT_TRUE(spawned) << spawned.error().display();
    child = std::move(*spawned);
    in = child->take_stdin();
    out = child->take_stdout();
    start_threads(threads);
  }
  // The child echoes the command back only after the threads exist, so reading the echo before
  // returning lets a caller count threads in /proc straight away.
  void start_threads(int n) {
    auto command = "threads " + std::to_string(n);
    EXPECT_TRUE(write_all(in.get(), command + "\n"));
    EXPECT_EQ(read_line(out.get()), command);
  }
  // The value of `key` for every thread of the child.
  std::vector<std::string> per_task(const std::string& key) const {
    std::vector<std::string> values;
    for (const auto& tid : testing::task_ids(child->pid())) {
      values.push_back(testing::task_status_value(child->pid(), tid, key));
    }
    return values;
  }
  std::optional<ChildProcess> child;
  UniqueFd in;
  UniqueFd out;
};

// Tests that pin to CPU 0 need it in this process's own mask, since a set naming only an
// unavailable CPU would fail for reasons unrelated to the code under test.
bool may_run_on_cpu0() {
  cpu_set_t set;
  return ::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_ISSET(0, &set);
}

std::vector<std::string> repeated(const std::string& value, std::size_t n) {
  return std::vector<std::string>(n, value);
}

TEST(Placement, AffinityReachesEveryThreadAndThreadsStartedLater) {
  if (!may_run_on_cpu0()) GTEST_SKIP() << "CPU 0 is not available to this process";
  ThreadedChild engine(3);
  ASSERT_TRUE(set_process_affinity(engine.child->pid(), std::vector<std::uint32_t>{0}));
  // 4 is the main thread plus the 3 extra ones; after two more start, 6 threads must all show "0".
  EXPECT_EQ(engine.per_task("Cpus_allowed_list"), repeated("0", 4));
  engine.start_threads(2);
  EXPECT_EQ(engine.per_task("Cpus_allowed_list"), repeated("0", 6));
}

TEST(Placement, AffinityGivenAtSpawnHoldsForEveryThread) {
  if (!may_run_on_cpu0()) GTEST_SKIP() << "CPU 0 is not available to this process";
  ThreadedChild engine(2, {0});
  // 3 tasks: the main thread plus the 2 extra threads, each pinned from the spawn on.
  EXPECT_EQ(engine.per_task("Cpus_allowed_list"), repeated("0", 3));
}

TEST(Placement, NiceValueReachesEveryThreadOfTheGroupAndWhatStartsLater) {
  // The child inherits this process's nice value: the test run may have raised it (nice -n 19),
  // and only a privileged process may lower it again.
  const int own = ::getpriority(PRIO_PROCESS, 0);
  // Example: own 0 gives 19, a raise any process may make; own 19 gives 10, a lowering, so a
  // non-root run skips.
  const int target = own < 19 ? 19 : 10;
  if (target < own && ::geteuid() != 0) GTEST_SKIP() << "no nice value above " << own;
  const std::string nice = std::to_string(target);
  ThreadedChild engine(3);
  // A process the child forked before, as a wrapper forks its engine.
  ASSERT_TRUE(write_all(engine.in.get(), "hold\n"));
  auto held = read_line(engine.out.get());
  ASSERT_TRUE(held && held->starts_with("held ")) << held.value_or("<end>");
  // Skips the 5 characters of "held " to reach the pid of the process the child forked.
  const pid_t forked = std::stoi(held->substr(5));
  ASSERT_TRUE(set_group_nice(engine.child->pid(), target));
  // Main thread plus 3 extra threads; the forked single-threaded process is in the same group and
  // must show the same value.
  EXPECT_EQ(testing::task_nice_values(engine.child->pid()), repeated(nice, 4));
  EXPECT_EQ(testing::task_nice_values(forked), repeated(nice, 1));
  engine.start_threads(1);
  EXPECT_EQ(testing::task_nice_values(engine.child->pid()), repeated(nice, 5));
  // The caller's own thread keeps its nice value: set_group_nice changes only the target group.
  EXPECT_EQ(thread_nice(), own);
}

TEST(Placement, FailuresAreErrorValues) {
  ThreadedChild engine(0);
  auto beyond = set_process_affinity(engine.child->pid(), std::vector<std::uint32_t>{1024});
  ASSERT_FALSE(beyond);
  // 1024 lies past the 0-1023 range of cpu_set_t, and the message names that range.
  EXPECT_EQ(beyond.error().display(), "logical CPU is outside the Linux CPU set (0-1023)");

  // Within the set, but no such CPU on this machine.
  auto absent = set_process_affinity(engine.child->pid(), std::vector<std::uint32_t>{1000});
  ASSERT_FALSE(absent);
  // 1000 fits in the set, so the refusal comes from the kernel as EINVAL for a mask with no usable
  // CPU.
  EXPECT_EQ(absent.error().os_code(), EINVAL);

  // The tree is killed first, so the pid no longer names a process and set_group_nice must report
  // ESRCH.
  ASSERT_TRUE(engine.child->kill_tree());
  auto gone = set_group_nice(engine.child->pid(), 19);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().os_code(), ESRCH);
}

}  // namespace
}  // namespace vantorelle::platform
