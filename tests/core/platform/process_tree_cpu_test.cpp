#include "platform/process_tree_cpu.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

#include "child_io.hpp"
#include "platform/fd.hpp"
#include "platform/process.hpp"

namespace vantorelle::platform {
namespace {

using namespace std::chrono_literals;

// The CPU the children burn, in microseconds: enough to stand far above the time they spend
// answering, little enough for a busy machine.
constexpr std::uint64_t kBurnUs = 100'000;
// What a process waited for after its exit may lose to the clock tick of its parent's count.
constexpr std::uint64_t kTicksUs = 20'000;

// A proc_child driven line by line.
struct Child {
  Child() {
    SpawnOptions options;
    options.program = VANTORELLE_TOOL_PROC_CHILD;
    auto spawned = ChildProcess::spawn(options);
    EXPECT_TRUE(spawned) << spawned.error().display();
    process = std::move(*spawned);
    in = process->take_stdin();
    out = process->take_stdout();
  }
  // Its answer to `command`.
  std::optional<std::string> run(const std::string& command) {
    EXPECT_TRUE(write_all(in.get(), command + "\n"));
    return testing::read_line(out.get());
  }
  pid_t pid() const { return process->pid(); }

  std::optional<ChildProcess> process;
  UniqueFd in;
  UniqueFd out;
};

const std::string kBurn = "burn " + std::to_string(kBurnUs / 1000);
const std::string kBurnt = "burnt " + std::to_string(kBurnUs / 1000);

// The work of a thread and of a descendant process both count; a descendant started after a
// measurement began counts from the next one that finds it.
TEST(ProcessTreeCpu, CountsEveryThreadAndEveryDescendant) {
  Child engine;
  ProcessTreeCpu cpu(engine.pid(), 0s);
  cpu.start();
  ASSERT_TRUE(engine.run("launch").value_or("").starts_with("launched "));
  ASSERT_EQ(engine.run("tell " + kBurn), "told " + kBurnt);
  ASSERT_TRUE(cpu.elapsed_us());

  cpu.start();
  ASSERT_EQ(engine.run(kBurn), kBurnt);
  ASSERT_EQ(engine.run("tell " + kBurn), "told " + kBurnt);
  const auto used = cpu.elapsed_us();
  ASSERT_TRUE(used);
  EXPECT_GE(*used, 2 * kBurnUs);
}

// A descendant that exits in a measurement keeps the work it did there, through the parent that
// waited for it.
TEST(ProcessTreeCpu, CountsADescendantThatExitedAndWasWaitedFor) {
  Child engine;
  ASSERT_TRUE(engine.run("launch").value_or("").starts_with("launched "));
  ASSERT_EQ(engine.run("tell " + kBurn), "told " + kBurnt);
  ProcessTreeCpu cpu(engine.pid());
  cpu.start();
  ASSERT_EQ(engine.run("tell " + kBurn), "told " + kBurnt);
  ASSERT_EQ(engine.run("reap"), "reaped");
  const auto used = cpu.elapsed_us();
  ASSERT_TRUE(used);
  EXPECT_GE(*used, kBurnUs - kTicksUs);
  // The work it did before the measurement is not counted again as it moves to its parent.
  EXPECT_LT(*used, 2 * kBurnUs - kTicksUs);
}

// Idle for 200 ms, the tree reads well under that: the clocks count work, not time. The
// descendant answers once before the measurement, so its start-up (long under sanitizers) is
// over.
TEST(ProcessTreeCpu, AnIdleTreeReadsLittle) {
  Child engine;
  ASSERT_TRUE(engine.run("launch").value_or("").starts_with("launched "));
  ASSERT_EQ(engine.run("tell burn 0"), "told burnt 0");
  ProcessTreeCpu cpu(engine.pid());
  cpu.start();
  ASSERT_EQ(engine.run("sleep 200\necho slept"), "slept");
  const auto used = cpu.elapsed_us();
  ASSERT_TRUE(used);
  EXPECT_LT(*used, 100'000U);
}

// A measurement resumed from the last reading counts what the tree did since that reading; one
// that must walk the tree first starts afresh.
TEST(ProcessTreeCpu, AResumedMeasurementCountsFromTheLastReading) {
  for (const bool walks : {false, true}) {
    SCOPED_TRACE(walks ? "walks" : "resumes");
    Child engine;
    ProcessTreeCpu cpu(engine.pid(), walks ? ProcessTreeCpu::Clock::duration(0s)
                                           : ProcessTreeCpu::Clock::duration(1h));
    cpu.start();
    ASSERT_EQ(engine.run("echo read"), "read");
    ASSERT_TRUE(cpu.elapsed_us());
    ASSERT_EQ(engine.run(kBurn), kBurnt);
    cpu.resume();
    const auto used = cpu.elapsed_us();
    ASSERT_TRUE(used);
    if (walks) {
      EXPECT_LT(*used, kBurnUs / 2);
    } else {
      EXPECT_GE(*used, kBurnUs);
    }
  }
}

// The process a test plays as ended, waited for and replaced by a stranger given its number: its
// stat line reads a later start time, while its clock goes on reading what that process uses.
std::atomic<pid_t> replaced{0};
std::optional<ProcStat> stat_replacing(int fd) {
  auto stat = read_proc_stat(fd);
  if (stat && stat->pid == replaced.load()) stat->start_ticks += 1;
  return stat;
}

// A process replaced under its number in a measurement counts none of what the stranger used,
// then or later; a replaced root gives no value at all.
TEST(ProcessTreeCpu, AProcessReplacedUnderItsNumberIsNotCounted) {
  constexpr auto kNoRescan = std::chrono::hours(1);
  Child engine;
  const auto launched = engine.run("launch");
  ASSERT_TRUE(launched && launched->starts_with("launched ")) << launched.value_or("");
  const pid_t descendant = std::stoi(launched->substr(9));
  ASSERT_EQ(engine.run("tell burn 0"), "told burnt 0");
  replaced = 0;
  ProcessTreeCpu cpu(engine.pid(), kNoRescan, stat_replacing);
  cpu.start();
  ASSERT_EQ(engine.run("tell " + kBurn), "told " + kBurnt);
  const auto counted = cpu.elapsed_us();
  ASSERT_TRUE(counted);
  ASSERT_GE(*counted, kBurnUs);

  cpu.start();
  ASSERT_EQ(engine.run("tell " + kBurn), "told " + kBurnt);
  replaced = descendant;
  const auto used = cpu.elapsed_us();
  ASSERT_TRUE(used);
  EXPECT_LT(*used, kBurnUs / 2);

  replaced = 0;
  cpu.start();
  ASSERT_EQ(engine.run("tell " + kBurn), "told " + kBurnt);
  const auto later = cpu.elapsed_us();
  ASSERT_TRUE(later);
  EXPECT_LT(*later, kBurnUs / 2);

  ProcessTreeCpu root(engine.pid(), kNoRescan, stat_replacing);
  root.start();
  replaced = engine.pid();
  EXPECT_EQ(root.elapsed_us(), std::nullopt);
  replaced = 0;
}

TEST(ProcessTreeCpu, NoValueWithoutAStartOrARoot) {
  Child engine;
  ProcessTreeCpu unstarted(engine.pid());
  EXPECT_EQ(unstarted.elapsed_us(), std::nullopt);

  ProcessTreeCpu exits(engine.pid());
  exits.start();
  ASSERT_TRUE(engine.process->kill_tree());
  EXPECT_EQ(exits.elapsed_us(), std::nullopt);

  ProcessTreeCpu gone(engine.pid());
  gone.start();
  EXPECT_EQ(gone.elapsed_us(), std::nullopt);
}

}  // namespace
}  // namespace vantorelle::platform
