#include "engine/placement.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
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
  auto ready = process->read_line(std::chrono::steady_clock::now() + 10s);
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
  // Raising needs a privilege; without it the engine keeps its priority (see the test below).
  bool privileged = ::geteuid() == 0;
  struct Case {
    ProcessPriority priority;
    std::string nice;
  };
  std::vector<Case> cases = {
      {ProcessPriority::Idle, "19"},
      {ProcessPriority::BelowNormal, "10"},
      {ProcessPriority::Normal, "0"},
      {ProcessPriority::AboveNormal, privileged ? "-5" : "0"},
      {ProcessPriority::High, privileged ? "-10" : "0"},
  };
  for (const auto& c : cases) {
    auto process = spawn_threaded("nice");
    ASSERT_TRUE(apply_process_priority(process, c.priority)) << c.nice;
    EXPECT_EQ(per_task_nice(process.pid()), std::vector<std::string>(4, c.nice));
  }
}

TEST(ApplyProcessPriority, FailureNamesTheEngineAndThePriority) {
  auto process = spawn_threaded("gone");
  ASSERT_TRUE(process.kill_process_tree());
  auto applied = apply_process_priority(process, ProcessPriority::BelowNormal);
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().display(),
            "engine 'gone': apply process priority BelowNormal: No such file or directory (os "
            "error 2)");
}

TEST(ApplyProcessPriorityDeathTest, RaisingWithoutThePrivilegeOnlyWarnsOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto unprivileged_raise = [] {
    if (::geteuid() == 0 && ::setresuid(65534, 65534, 65534) != 0) std::exit(3);
    auto process = spawn_threaded("climber");
    bool ok = apply_process_priority(process, ProcessPriority::High).has_value() &&
              apply_process_priority(process, ProcessPriority::AboveNormal).has_value() &&
              per_task_nice(process.pid()) == std::vector<std::string>(4, "0");
    std::exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(unprivileged_raise(), ::testing::ExitedWithCode(0),
              "^warning: engine 'climber': could not raise process priority to High: Permission "
              "denied \\(os error 13\\); engines keep their normal priority\n$");
}

}  // namespace
}  // namespace vantorelle
