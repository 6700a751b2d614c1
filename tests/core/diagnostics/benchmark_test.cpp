// The command-line benchmark of the compliance test: exit status, deadline, output tails and the
// figures, with small shell scripts as the benchmark and with Stockfish's own bench.
#include "diagnostics/benchmark.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <charconv>
#include <chrono>
#include <regex>
#include <string>

namespace vantorelle {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The benchmark of a "/bin/sh -c SCRIPT" engine; the benchmark argument "bench" becomes $0.
ComplianceReport run_script(const std::string& script, std::chrono::milliseconds deadline = 60s) {
  ComplianceOptions options{.cmd = "/bin/sh", .args = {"-c", script}, .bench_args = {{"bench"}}};
  options.bench_timeout = deadline;
  ComplianceReport report;
  run_command_benchmark(report, options, options.cmd, std::nullopt);
  return report;
}

struct ExitCase {
  std::string name;
  std::string script;
  std::chrono::milliseconds deadline;
  CheckStatus status;
  std::string summary;
  std::optional<std::string> detail;
  std::optional<int32_t> exit_code;
  bool timed_out;
};

const std::string kCompleted = "command-line benchmark completed";
const std::string kFailed = "command-line benchmark failed";

class BenchmarkExit : public testing::TestWithParam<ExitCase> {};

TEST_P(BenchmarkExit, DecidesTheCheck) {
  const auto& c = GetParam();
  auto report = run_script(c.script, c.deadline);
  ASSERT_EQ(report.checks.size(), 1u);
  const auto& check = report.checks[0];
  EXPECT_EQ(check.id, "benchmark.command");
  EXPECT_EQ(check.status, c.status);
  EXPECT_EQ(check.summary, c.summary);
  EXPECT_EQ(check.detail, c.detail);
  ASSERT_TRUE(report.benchmark);
  EXPECT_EQ(report.benchmark->arguments, std::vector<std::string>{"bench"});
  EXPECT_EQ(report.benchmark->exit_code, c.exit_code);
  EXPECT_EQ(report.benchmark->timed_out, c.timed_out);
  EXPECT_EQ(check.elapsed_ms, report.benchmark->elapsed_ms);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, BenchmarkExit,
    testing::Values(
        ExitCase{"Completed", "echo \"$0: 4096 nodes 2048 nps\"; exit 0", 60s, CheckStatus::Pass,
                 kCompleted, std::nullopt, 0, false},
        ExitCase{"CompletedWithOneFigure", "echo 'Nodes searched: 4096 nodes'", 30s,
                 CheckStatus::Pass, kCompleted, std::nullopt, 0, false},
        // An engine without a benchmark command: it ignores the argument and ends at once.
        ExitCase{"CompletedWithoutFigures", "echo \"$0\"; exit 0", 60s, CheckStatus::Warning,
                 "command-line benchmark measured nothing",
                 "the program exited with code 0 but printed no node count and no nodes per "
                 "second; check that `bench` runs the engine's benchmark",
                 0, false},
        ExitCase{"ExitCode", "exit 3", 60s, CheckStatus::Fail, kFailed,
                 "benchmark exit code: Some(3)", 3, false},
        ExitCase{"KilledBySignal", "kill -9 $$", 60s, CheckStatus::Fail, kFailed,
                 "benchmark exit code: None", std::nullopt, false},
        ExitCase{"Sleeper", "exec sleep 600", 300ms, CheckStatus::Fail, kFailed,
                 "benchmark exceeded its deadline of 300 ms; if it is slow to finish, raise "
                 "`--bench-timeout-ms`",
                 std::nullopt, true}),
    [](const auto& tested) { return tested.param.name; });

TEST(Benchmark, AProgramThatCannotStartIsAFailedCheck) {
  ComplianceOptions options{.cmd = "/nonexistent/engine", .bench_args = {{"bench"}}};
  ComplianceReport report;
  run_command_benchmark(report, options, options.cmd, std::nullopt);
  ASSERT_EQ(report.checks.size(), 1u);
  EXPECT_EQ(report.checks[0].detail, "benchmark exit code: None");
  EXPECT_EQ(report.benchmark->stderr_tail, "benchmark process could not be launched");
  EXPECT_EQ(report.benchmark->stdout_tail, "");
  EXPECT_FALSE(report.benchmark->exit_code);
}

TEST(Benchmark, NothingRunsWithoutBenchmarkArguments) {
  ComplianceReport report;
  run_command_benchmark(report, {.cmd = "/bin/false"}, "/bin/false", std::nullopt);
  EXPECT_TRUE(report.checks.empty());
  EXPECT_FALSE(report.benchmark);
}

TEST(Benchmark, KeepsTheLastSixtyFourKibibytesOfEachStream) {
  // 70,000 bytes of output: a node count at the front that falls out of the tail, a speed at
  // the end that stays; the same on standard error.
  auto report = run_script(
      "for s in 1 2; do { echo '111 nodes'; head -c 69000 /dev/zero | tr '\\0' x; echo;"
      " printf '%0990d\\n' 0; echo '222 nps'; } >&$s; done");
  const auto& bench = *report.benchmark;
  EXPECT_EQ(bench.stdout_tail.size(), 65536u);
  EXPECT_EQ(bench.stderr_tail.size(), 65536u);
  EXPECT_TRUE(bench.stdout_tail.ends_with("0\n222 nps\n"));
  EXPECT_FALSE(bench.nodes);
  EXPECT_EQ(bench.nps, 222u);
}

TEST(Benchmark, ACutCharacterAtTheFrontOfTheTailIsReplaced) {
  // 65,537 bytes: the first byte of a two-byte character falls out of the tail.
  auto report = run_script("printf '\\303\\251'; head -c 65535 /dev/zero | tr '\\0' x");
  EXPECT_TRUE(report.benchmark->stdout_tail.starts_with("\xEF\xBF\xBDxxx"));
}

TEST(Benchmark, ADescendantHoldingThePipesDoesNotHoldTheTest) {
  // The descendant leaves the benchmark's process group, so the kill at the end misses it.
  auto started = Clock::now();
  auto report = run_script("setsid sleep 600 & echo \"$!\"; exit 0");
  auto waited = Clock::now() - started;
  EXPECT_EQ(report.benchmark->exit_code, 0);
  EXPECT_LT(waited, 20s);
  pid_t escaped = 0;
  const auto& out = report.benchmark->stdout_tail;
  std::from_chars(out.data(), out.data() + out.size(), escaped);
  ASSERT_GT(escaped, 0) << out;
  ::kill(escaped, SIGKILL);
}

TEST(Benchmark, TheDeadlineKillsTheWholeGroup) {
  // A descendant in the group holds the pipes as well; at the deadline both are killed.
  auto started = Clock::now();
  auto report = run_script("sleep 600 & sleep 600", 300ms);
  EXPECT_TRUE(report.benchmark->timed_out);
  EXPECT_LT(Clock::now() - started, 20s);
}

// "Nodes searched  : N" and "Nodes/second    : N" as Stockfish prints them.
std::optional<uint64_t> stockfish_total(const std::string& text, const std::string& label) {
  std::smatch match;
  if (!std::regex_search(text, match, std::regex(label + R"(\s*:\s*(\d+))"))) return std::nullopt;
  return std::stoull(match[1].str());
}

TEST(Benchmark, StockfishBenchGivesTheFiguresStockfishPrints) {
  ComplianceOptions options{.cmd = "/usr/games/stockfish",
                            .bench_args = {{"bench", "16", "1", "6"}}};
  options.bench_timeout = 300s;
  ComplianceReport report;
  run_command_benchmark(report, options, options.cmd, std::nullopt);
  ASSERT_EQ(report.checks.size(), 1u);
  EXPECT_EQ(report.checks[0].status, CheckStatus::Pass);
  const auto& bench = *report.benchmark;
  auto nodes = stockfish_total(bench.stderr_tail, "Nodes searched");
  auto nps = stockfish_total(bench.stderr_tail, "Nodes/second");
  ASSERT_TRUE(nodes && nps) << bench.stderr_tail;
  EXPECT_EQ(bench.nodes, nodes);
  EXPECT_EQ(bench.nps, nps);
}

}  // namespace
}  // namespace vantorelle
