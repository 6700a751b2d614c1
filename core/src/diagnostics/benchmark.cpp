/*
 * Runs the engine's own benchmark as a separate process and judges it. run_program assembles the
 * command line, runs the child under a deadline and fills a BenchmarkResult from its status and
 * output tails. judge turns that result into one compliance check: a warning when a clean exit
 * printed no figures, a pass for any other clean exit, and otherwise a failure that names either
 * the deadline or the exit code. The public entry does nothing without benchmark arguments, judges
 * first and then moves the result into the report.
 */
#include "diagnostics/benchmark.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <string_view>

#include "diagnostics/benchmark_figures.hpp"
#include "engine/engine_command.hpp"
#include "engine/search.hpp"
#include "platform/run_captured.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

using Clock = std::chrono::steady_clock;

// At most this many bytes of each output stream are kept.
constexpr size_t kTailBytes = 65536;

constexpr std::string_view kCheckId = "benchmark.command";
constexpr std::string_view kFailedSummary = "command-line benchmark failed";
// The compliance command's option that sets `ComplianceOptions::bench_timeout`.
constexpr std::string_view kDeadlineOption = "`--bench-timeout-ms`";

void judge(ComplianceReport& report, const BenchmarkResult& result,
           std::chrono::milliseconds deadline) {
  std::chrono::milliseconds elapsed(result.elapsed_ms);
  // A missing exit code is not zero, so this applies only to a clean exit.
  if (result.exit_code == 0 && !result.nodes && !result.nps) {
    // A program without a benchmark command commonly ignores the argument and ends at once: its
    // clean exit measures nothing.
    record_compliance_check(
        report, kCheckId, CheckStatus::Warning, "command-line benchmark measured nothing",
        fmt::format("the program exited with code 0 but printed no node count and no nodes per "
                    "second; check that `{}` runs the engine's benchmark",
                    fmt::join(result.arguments, " ")),
        elapsed);
    return;
  }
  if (result.exit_code == 0) {
    record_compliance_check(report, kCheckId, CheckStatus::Pass, "command-line benchmark completed",
                            std::nullopt, elapsed);
    return;
  }
  // A loaded machine slows a benchmark down as much as it slows the engine: the deadline is told
  // with the option that gives it longer.
  std::string detail =
      fmt::format("benchmark exceeded its deadline of {} ms; if it is slow to finish, raise {}",
                  deadline.count(), kDeadlineOption);
  // Without a timeout, the failure is a non-zero code, a signal, a launch failure or a failed
  // capture. The last three have no code and show "None".
  if (!result.timed_out) {
    detail = result.exit_code ? fmt::format("benchmark exit code: Some({})", *result.exit_code)
                              : "benchmark exit code: None";
  }
  record_compliance_check(report, kCheckId, CheckStatus::Fail, kFailedSummary, std::move(detail),
                          elapsed);
}

uint64_t whole_ms_since(Clock::time_point start) {
  // Truncated to whole milliseconds: 1999.9 ms reads as 1999.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  return static_cast<uint64_t>(ms.count());
}

BenchmarkResult run_program(const ComplianceOptions& options, const std::string& command,
                            const std::optional<std::filesystem::path>& dir) {
  auto started = Clock::now();
  BenchmarkResult result;
  // The caller returns early without benchmark arguments, so this dereference always has a value.
  result.arguments = *options.bench_args;
  platform::SpawnOptions spawn;
  spawn.program = engine_program(command, dir);
  spawn.args = options.args;
  spawn.dir = dir;
  // The engine's usual arguments come first and the benchmark's follow them.
  spawn.args.insert(spawn.args.end(), result.arguments.begin(), result.arguments.end());
  spawn.stdin_mode = platform::Stdio::Inherit;
  auto child = platform::ChildProcess::spawn(spawn);
  // The result returns with no exit code and no timeout, so judge reports "benchmark exit code:
  // None". No figures are searched.
  if (!child) {
    result.stderr_tail = "benchmark process could not be launched";
    result.elapsed_ms = whole_ms_since(started);
    return result;
  }
  // The child gets empty input, and the deadline counts from `started`, so launch time uses up
  // part of it.
  auto run = platform::capture_child(*child, {}, deadline_after(started, options.bench_timeout),
                                     kTailBytes);
  // If capture fails, the code, timeout flag and tails all stay at their defaults, and only
  // elapsed time is filled in.
  if (run) {
    // A missing status means the deadline stopped the child.
    if (run->status) {
      // code() is empty for a child ended by a signal, which leaves exit_code absent.
      if (auto code = run->status->code()) result.exit_code = static_cast<int32_t>(*code);
    } else {
      result.timed_out = true;
    }
    result.stdout_tail = utf8_lossy(run->out);
    result.stderr_tail = utf8_lossy(run->err);
  }
  // stderr comes after stdout, and the search reads from the last line back, so a figure on stderr
  // wins over one on stdout.
  std::string search = result.stdout_tail + "\n" + result.stderr_tail;
  result.nodes = find_benchmark_number(search, kNodesLabels);
  result.nps = find_benchmark_number(search, kNpsLabels);
  result.elapsed_ms = whole_ms_since(started);
  return result;
}

}  // namespace

void run_command_benchmark(ComplianceReport& report, const ComplianceOptions& options,
                           const std::string& command,
                           const std::optional<std::filesystem::path>& dir) {
  if (!options.bench_args) return;
  auto result = run_program(options, command, dir);
  judge(report, result, options.bench_timeout);
  // Moved only after judge has used it.
  report.benchmark = std::move(result);
}

}  // namespace vantorelle
