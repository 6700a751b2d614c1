#include "engine/placement.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "../platform/process_table.hpp"

namespace vantorelle {
namespace {

using namespace std::chrono_literals;

// An engine stand-in with three threads besides its main one.
EngineProcess spawn_threaded(std::string name) {
  auto process = spawn_engine_process(
      EngineCommand{std::move(name), VANTORELLE_TOOL_PROC_CHILD, {"threads 3"}, {}, {}},
      std::nullopt);
  EXPECT_TRUE(process) << process.error().display();
  auto ready = process->read_line(std::chrono::steady_clock::now() + 60s);
  EXPECT_TRUE(ready && ready->text == "threads 3");
  return std::move(*process);
}

std::vector<std::string> per_task_nice(pid_t pid) {
  std::vector<std::string> values;
  for (const auto& tid : testing::task_ids(pid)) {
    auto fields = testing::stat_fields("/proc/" + std::to_string(pid) + "/task/" + tid + "/stat");
    values.push_back(fields ? (*fields)[16] : "?");
  }
  return values;
}

std::vector<std::string> per_task_cpus(pid_t pid) {
  std::vector<std::string> values;
  for (const auto& tid : testing::task_ids(pid)) {
    values.push_back(testing::task_status_value(pid, tid, "Cpus_allowed_list"));
  }
  return values;
}

TEST(ApplyCpuAffinity, PinsEveryThreadOrChangesNothing) {
  cpu_set_t own;
  if (::sched_getaffinity(0, sizeof own, &own) != 0 || !CPU_ISSET(0, &own)) {
    GTEST_SKIP() << "CPU 0 is not available to this process";
  }
  auto process = spawn_threaded("pinned");
  auto before = per_task_cpus(process.pid());
  ASSERT_TRUE(apply_cpu_affinity(process, {}));
  EXPECT_EQ(per_task_cpus(process.pid()), before);
  ASSERT_TRUE(apply_cpu_affinity(process, std::vector<std::uint32_t>{0}));
  EXPECT_EQ(per_task_cpus(process.pid()), std::vector<std::string>(4, "0"));
}

TEST(ApplyCpuAffinity, FailureNamesTheEngineAndTheList) {
  auto process = spawn_threaded("pinned");
  auto applied = apply_cpu_affinity(process, std::vector<std::uint32_t>{0, 1024});
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().display(),
            "engine 'pinned': apply CPU affinity [0, 1024]: logical CPU is outside the Linux "
            "CPU set (0-1023)");
}

TEST(ApplyProcessPriority, SetsTheNiceValueOfEveryThread) {
  // The engine starts with this process's nice value, which the test run may have raised (nice
  // -n 19). Lowering a nice value needs a privilege; without it a raise of priority only warns
  // and leaves the engine as it is (see the test below), while a drop that is still a raise
  // against the inherited value fails.
  const bool privileged = ::geteuid() == 0;
  errno = 0;
  const int own = ::getpriority(PRIO_PROCESS, 0);
  ASSERT_EQ(errno, 0);
  struct Case {
    ProcessPriority priority;
    std::optional<int> nice;  // none: Normal leaves the inherited value
  };
  const Case cases[] = {
      {ProcessPriority::Idle, 19},   {ProcessPriority::BelowNormal, 10},
      {ProcessPriority::Normal, {}}, {ProcessPriority::AboveNormal, -5},
      {ProcessPriority::High, -10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(debug_name(c.priority));
    auto process = spawn_threaded("nice");
    auto applied = apply_process_priority(process, c.priority);
    int expected = c.nice.value_or(own);
    if (!privileged && expected < own) {
      if (expected >= 0) {
        EXPECT_FALSE(applied);
        continue;
      }
      expected = own;
    }
    ASSERT_TRUE(applied) << applied.error().display();
    EXPECT_EQ(per_task_nice(process.pid()), std::vector<std::string>(4, std::to_string(expected)));
  }
}

TEST(ApplyProcessPriority, FailureNamesTheEngineAndThePriority) {
  auto process = spawn_threaded("gone");
  ASSERT_TRUE(process.kill_process_tree());
  // Idle, which any process may set whatever its own nice value: the failure is the gone engine.
  auto applied = apply_process_priority(process, ProcessPriority::Idle);
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().display(),
            "engine 'gone': apply process priority Idle: No such file or directory (os error 2)");
}

TEST(ApplyProcessPriorityDeathTest, RaisingWithoutThePrivilegeOnlyWarnsOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto unprivileged_raise = [] {
    if (::geteuid() == 0 && ::setresuid(65534, 65534, 65534) != 0) std::exit(3);
    const std::string own = std::to_string(::getpriority(PRIO_PROCESS, 0));
    auto process = spawn_threaded("climber");
    bool ok = apply_process_priority(process, ProcessPriority::High).has_value() &&
              apply_process_priority(process, ProcessPriority::AboveNormal).has_value() &&
              per_task_nice(process.pid()) == std::vector<std::string>(4, own);
    std::exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(unprivileged_raise(), ::testing::ExitedWithCode(0),
              "^warning: engine 'climber': could not raise process priority to High: Permission "
              "denied \\(os error 13\\); engines keep their normal priority\n$");
}

}  // namespace
}  // namespace vantorelle
