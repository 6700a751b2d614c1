#include "engine/placement.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../platform/process_table.hpp"
#include "platform/autogroup.hpp"
#include "session_nice_hog.hpp"

namespace vantorelle {
namespace {

using namespace std::chrono_literals;

// An engine stand-in with three threads besides its main one.
EngineProcess spawn_threaded(std::string name, bool own_session = false) {
  auto process = spawn_engine_process(
      EngineCommand{
          std::move(name), VANTORELLE_TOOL_PROC_CHILD, {"threads 3"}, {}, {}, 10'000, own_session},
      std::nullopt);
  EXPECT_TRUE(process) << process.error().display();
  auto ready = process->read_line(std::chrono::steady_clock::now() + 60s);
  EXPECT_TRUE(ready && ready->text == "threads 3");
  return std::move(*process);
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

// What each priority gives an engine that inherited a nice value: its processes' nice value
// (none: the inherited one stays), and that of its session when it leads one (none: the session
// stays at 0, as it started).
TEST(PlanPriority, EachPriorityAndInheritedNiceGiveTheEngineAndItsSession) {
  using enum ProcessPriority;
  struct Case {
    ProcessPriority priority;
    int inherited;
    bool own_session;
    std::optional<int> nice;
    std::optional<int> session;
  };
  const Case cases[] = {
      // A run at nice 0: a session of its own carries the engine's nice value to the machine.
      {Idle, 0, true, 19, 19},
      {BelowNormal, 0, true, 10, 10},
      {Normal, 0, true, {}, {}},
      {AboveNormal, 0, true, -5, -5},
      {High, 0, true, -10, -10},
      // A run under `nice -n 19` or `nice -n 5`: its normal engines yield as it does.
      {Normal, 19, true, {}, 19},
      {Normal, 5, true, {}, 5},
      {Idle, 19, true, {}, 19},
      {High, 5, true, -10, -10},
      // Below normal yields at least as much as the run does: never more CPU than normal.
      {BelowNormal, 19, true, {}, 19},
      {BelowNormal, 12, true, {}, 12},
      {BelowNormal, 5, true, 10, 10},
      {Idle, 5, true, 19, 19},
      {BelowNormal, 12, false, {}, {}},
      // A privileged run under `nice -n -5`.
      {Normal, -5, true, {}, -5},
      {BelowNormal, -5, true, 10, 10},
      // Engines kept in this program's session: the nice value alone, the session left alone.
      {Idle, 0, false, 19, {}},
      {Normal, 19, false, {}, {}},
      {High, 0, false, -10, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} inherited {} own session {}", debug_name(c.priority), c.inherited,
                             c.own_session));
    const PriorityPlan plan = plan_priority(c.priority, c.inherited, c.own_session);
    EXPECT_EQ(plan.nice, c.nice);
    EXPECT_EQ(plan.session_nice, c.session);
  }
  // Whatever the run's own nice value, below-normal yields at least as much as normal, and idle
  // at least as much as below-normal, the engine and its session alike.
  for (int inherited = -20; inherited <= 19; ++inherited) {
    for (bool own_session : {true, false}) {
      int above = inherited;
      std::optional<int> session_above = session_nice(inherited, own_session);
      for (ProcessPriority priority : {Normal, BelowNormal, Idle}) {
        SCOPED_TRACE(fmt::format("{} inherited {} own session {}", debug_name(priority), inherited,
                                 own_session));
        const PriorityPlan plan = plan_priority(priority, inherited, own_session);
        EXPECT_GE(plan.nice.value_or(inherited), above);
        EXPECT_GE(plan.session_nice.value_or(0), session_above.value_or(0));
        above = plan.nice.value_or(inherited);
        session_above = plan.session_nice;
      }
    }
  }
  // A nice value the system refused leaves the engine at the inherited one, and its session too.
  EXPECT_EQ(session_nice(19, true), 19);
  EXPECT_EQ(session_nice(0, true), std::nullopt);
  EXPECT_EQ(session_nice(19, false), std::nullopt);
}

TEST(ApplyProcessPriority, SetsTheNiceValueOfEveryThread) {
  // The engine starts with this process's nice value, which the test run may have raised (nice
  // -n 19). Lowering a nice value needs a privilege; without it a raise of priority only warns
  // and leaves the engine as it is (see the test below).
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
    if (!privileged && expected < own) expected = own;
    ASSERT_TRUE(applied) << applied.error().display();
    EXPECT_EQ(testing::task_nice_values(process.pid()),
              std::vector<std::string>(4, std::to_string(expected)));
  }
}

// A wrapper that forks its engine, as `sh -c "stockfish ...; ..."` does, in a session of its own;
// the engine stand-in has three threads besides its main one. `launcher` starts it ("setsid ").
struct WrappedEngine {
  explicit WrappedEngine(const std::string& launcher = "") {
    auto started = spawn_engine_process(
        EngineCommand{"wrapped",
                      "/bin/sh",
                      {"-c", launcher + VANTORELLE_TOOL_PROC_CHILD + " 'threads 3'; exit $?"},
                      {},
                      {},
                      10'000,
                      true},
        std::nullopt);
    EXPECT_TRUE(started) << started.error().display();
    process.emplace(std::move(*started));
    auto ready = process->read_line(std::chrono::steady_clock::now() + 60s);
    EXPECT_TRUE(ready && ready->text == "threads 3");
    auto children = testing::children_of(process->pid());
    EXPECT_EQ(children.size(), 1u);
    engine = children.empty() ? -1 : children.front();
  }
  std::optional<EngineProcess> process;
  pid_t engine = -1;
};

TEST(ApplyProcessPriority, ReachesTheEngineBehindAForkingWrapperAndItsSession) {
  WrappedEngine wrapped;
  ASSERT_TRUE(apply_process_priority(*wrapped.process, ProcessPriority::Idle));
  EXPECT_EQ(testing::task_nice_values(wrapped.engine), std::vector<std::string>(4, "19"));
  EXPECT_EQ(testing::task_nice_values(wrapped.process->pid()), std::vector<std::string>(1, "19"));
  if (!platform::autogroup_scheduling()) return;
  EXPECT_TRUE(testing::autogroup_line(wrapped.engine).ends_with(" nice 19"))
      << testing::autogroup_line(wrapped.engine);
  EXPECT_EQ(testing::autogroup_line(wrapped.process->pid()),
            testing::autogroup_line(wrapped.engine));
  EXPECT_NE(testing::autogroup_line(::getpid()), testing::autogroup_line(wrapped.engine));
}

// An engine its wrapper started in a session of its own (setsid) is out of the engine's group
// and session: it is reached as a process descended from the engine's.
TEST(ApplyProcessPriority, ReachesAnEngineItsWrapperStartedInANewSession) {
  WrappedEngine wrapped("setsid ");
  ASSERT_EQ(::getsid(wrapped.engine), wrapped.engine);
  ASSERT_TRUE(apply_process_priority(*wrapped.process, ProcessPriority::Idle));
  EXPECT_EQ(testing::task_nice_values(wrapped.engine), std::vector<std::string>(4, "19"));
  if (!platform::autogroup_scheduling()) return;
  EXPECT_TRUE(testing::autogroup_line(wrapped.engine).ends_with(" nice 19"))
      << testing::autogroup_line(wrapped.engine);
  EXPECT_NE(testing::autogroup_line(wrapped.process->pid()),
            testing::autogroup_line(wrapped.engine));
}

TEST(ApplyProcessPriorityDeathTest, ANicedRunsNormalEnginesYieldAsItDoes) {
  if (!platform::autogroup_scheduling()) GTEST_SKIP() << "the scheduler does not share by session";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto niced_run = [] {
    if (::setpriority(PRIO_PROCESS, 0, 19) != 0) std::exit(3);
    WrappedEngine wrapped;
    bool ok = apply_process_priority(*wrapped.process, ProcessPriority::Normal).has_value() &&
              testing::task_nice_values(wrapped.engine) == std::vector<std::string>(4, "19") &&
              testing::autogroup_line(wrapped.engine).ends_with(" nice 19");
    std::exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(niced_run(), ::testing::ExitedWithCode(0), "^$");
}

TEST(ApplyProcessPriority, FailureNamesTheEngineAndThePriority) {
  auto process = spawn_threaded("gone");
  ASSERT_TRUE(process.kill_process_tree());
  // A priority that changes the nice value the engine inherited, even under a niced test run: the
  // failure is the gone engine, not a refused raise.
  const auto priority =
      ::getpriority(PRIO_PROCESS, 0) == 19 ? ProcessPriority::BelowNormal : ProcessPriority::Idle;
  auto applied = apply_process_priority(process, priority);
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().display(),
            fmt::format("engine 'gone': apply process priority {}: No such process (os error 3)",
                        debug_name(priority)));
}

TEST(ApplyProcessPriorityDeathTest, RaisingWithoutThePrivilegeOnlyWarnsOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto unprivileged_raise = [] {
    if (::geteuid() == 0 && ::setresuid(65534, 65534, 65534) != 0) std::exit(3);
    const std::string own = std::to_string(::getpriority(PRIO_PROCESS, 0));
    auto process = spawn_threaded("climber");
    bool ok = apply_process_priority(process, ProcessPriority::High).has_value() &&
              apply_process_priority(process, ProcessPriority::AboveNormal).has_value() &&
              testing::task_nice_values(process.pid()) == std::vector<std::string>(4, own);
    std::exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(unprivileged_raise(), ::testing::ExitedWithCode(0),
              "^warning: engine 'climber': could not raise process priority to High: Permission "
              "denied \\(os error 13\\); engines keep their normal priority\n$");
}

// A start waits once for the system's turn, for the engine's session and the one its wrapper
// started together; each session still turned away then is owed, with the warning, and takes its
// nice value in the background once the turns come free, with nothing more asked of the caller.
TEST(SlowApplyProcessPriorityDeathTest, EverySessionKeptWaitingIsOwedItsNiceAfterOneWait) {
  if (auto why = testing::turns_cannot_be_kept()) GTEST_SKIP() << *why;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto owed_then_taken = [] {
    testing::keep_turns_from([](auto end_hog) {
      WrappedEngine wrapped("setsid ");
      const pid_t wrapper = wrapped.process->pid();
      const auto started = std::chrono::steady_clock::now();
      auto owed = apply_process_priority(*wrapped.process, ProcessPriority::Idle);
      // Each wait runs out its 5 s: two would take 10.
      const bool one_wait = std::chrono::steady_clock::now() - started < 9s;
      const bool waited = owed && owed->pending() == 2 &&
                          testing::autogroup_line(wrapper).ends_with(" nice 0") &&
                          testing::autogroup_line(wrapped.engine).ends_with(" nice 0");
      end_hog();
      const bool taken = waited && testing::eventually([&] {
                           return owed->pending() == 0 &&
                                  testing::autogroup_line(wrapper).ends_with(" nice 19") &&
                                  testing::autogroup_line(wrapped.engine).ends_with(" nice 19");
                         });
      std::exit((one_wait ? 0 : 4) + (waited ? 0 : 1) + (taken ? 0 : 2));
    });
  };
  EXPECT_EXIT(owed_then_taken(), ::testing::ExitedWithCode(0),
              "^warning: engine 'wrapped': the system has not given the session its process "
              "[0-9]+ leads the nice value 19 yet \\(it takes one such change a tenth of a "
              "second across the machine, and others took each turn for 5 s\\): every session "
              "left so is asked again in the background, without holding up a game, and plays as "
              "a session of normal priority until it takes\n$");
}

// What is owed is withdrawn once let go, as the engine's process ends: a session asked for no
// more keeps the value it has when the turns come free.
TEST(SlowApplyProcessPriorityDeathTest, AWithdrawnSessionIsAskedNoMore) {
  if (auto why = testing::turns_cannot_be_kept()) GTEST_SKIP() << *why;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto withdrawn = [] {
    testing::keep_turns_from([](auto end_hog) {
      auto process = spawn_threaded("withdrawn", true);
      auto owed = apply_process_priority(process, ProcessPriority::Idle);
      const bool waited = owed && owed->pending() == 1;
      *owed = {};
      end_hog();
      // Time for many asks, had any been left.
      std::this_thread::sleep_for(1s);
      const bool left = testing::autogroup_line(process.pid()).ends_with(" nice 0");
      std::exit((waited ? 0 : 1) + (left ? 0 : 2));
    });
  };
  EXPECT_EXIT(withdrawn(), ::testing::ExitedWithCode(0), "has not given its session");
}

}  // namespace
}  // namespace vantorelle
