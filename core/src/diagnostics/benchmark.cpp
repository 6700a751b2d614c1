#include "diagnostics/benchmark.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "diagnostics/benchmark_figures.hpp"
#include "engine/engine_command.hpp"
#include "platform/process.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kTailBytes = 65536;
constexpr size_t kChunkBytes = 4096;
// How long the output readers may go on once the program has ended: only a descendant that left
// its process group can still hold the pipes open then.
constexpr std::chrono::seconds kReaderGrace{1};

constexpr std::string_view kCheckId = "benchmark.command";
constexpr std::string_view kFailedSummary = "command-line benchmark failed";

// The last kTailBytes bytes of a stream, kept in a ring.
class TailBuffer {
 public:
  void append(std::string_view chunk) {
    if (chunk.size() >= kTailBytes) chunk.remove_prefix(chunk.size() - kTailBytes);
    for (char c : chunk) {
      ring_[next_] = c;
      next_ = (next_ + 1) % kTailBytes;
    }
    size_ = std::min(size_ + chunk.size(), kTailBytes);
  }

  std::string bytes() const {
    std::string out;
    out.reserve(size_);
    size_t start = (next_ + kTailBytes - size_) % kTailBytes;
    for (size_t i = 0; i < size_; ++i) out.push_back(ring_[(start + i) % kTailBytes]);
    return out;
  }

 private:
  std::vector<char> ring_ = std::vector<char>(kTailBytes);
  size_t next_ = 0;
  size_t size_ = 0;
};

// Counts the output readers still running, so that the wait for them can have a deadline.
class ReaderCount {
 public:
  explicit ReaderCount(int running) : running_(running) {}
  void finished() {
    std::lock_guard lock(mutex_);
    if (--running_ == 0) all_done_.notify_all();
  }
  // False when some reader still runs at the deadline.
  bool wait_until(Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return all_done_.wait_until(lock, deadline, [this] { return running_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable all_done_;
  int running_;
};

// A thread reading one output pipe of the benchmark.
class PipeTailReader {
 public:
  PipeTailReader(platform::UniqueFd pipe, int cancel_fd, ReaderCount& count)
      : thread_([this, fd = std::move(pipe), cancel_fd, &count]() mutable {
          tail_ = read_pipe_tail(std::move(fd), cancel_fd);
          count.finished();
        }) {}

  std::string join() && {
    thread_.join();
    return std::move(tail_);
  }

 private:
  std::string tail_;
  std::jthread thread_;
};

struct Outcome {
  std::optional<int32_t> exit_code;
  bool timed_out = false;
};

// Waits for the program until the deadline and kills its process group if it is still running.
Outcome await_program(platform::ChildProcess& child, Clock::time_point deadline) {
  Outcome outcome;
  auto status = child.wait_until(deadline);
  if (status && *status) {
    if (auto code = (*status)->code()) outcome.exit_code = static_cast<int32_t>(*code);
    return outcome;
  }
  outcome.timed_out = status.has_value();
  (void)child.kill_tree();
  return outcome;
}

void judge(ComplianceReport& report, const BenchmarkResult& result) {
  std::chrono::milliseconds elapsed(result.elapsed_ms);
  if (result.exit_code == 0) {
    record_compliance_check(report, kCheckId, CheckStatus::Pass, "command-line benchmark completed",
                            std::nullopt, elapsed);
    return;
  }
  std::string detail = "benchmark exceeded its deadline";
  if (!result.timed_out) {
    detail = result.exit_code ? fmt::format("benchmark exit code: Some({})", *result.exit_code)
                              : "benchmark exit code: None";
  }
  record_compliance_check(report, kCheckId, CheckStatus::Fail, kFailedSummary, std::move(detail),
                          elapsed);
}

uint64_t whole_ms_since(Clock::time_point start) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  return static_cast<uint64_t>(ms.count());
}

BenchmarkResult run_program(const ComplianceOptions& options, const std::string& command,
                            const std::optional<std::filesystem::path>& dir) {
  auto started = Clock::now();
  BenchmarkResult result;
  result.arguments = *options.bench_args;
  platform::SpawnOptions spawn;
  spawn.program = engine_program(command, dir);
  spawn.args = options.args;
  spawn.dir = dir;
  spawn.args.insert(spawn.args.end(), result.arguments.begin(), result.arguments.end());
  spawn.stdin_mode = platform::Stdio::Inherit;
  auto cancel = platform::CancelEvent::create();
  std::optional<platform::ChildProcess> child;
  if (cancel) {
    if (auto spawned = platform::ChildProcess::spawn(spawn)) child.emplace(std::move(*spawned));
  }
  if (!child) {
    result.stderr_tail = "benchmark process could not be launched";
    result.elapsed_ms = whole_ms_since(started);
    return result;
  }
  ReaderCount running(2);
  PipeTailReader out(child->take_stdout(), cancel->fd(), running);
  PipeTailReader err(child->take_stderr(), cancel->fd(), running);
  auto outcome = await_program(*child, started + options.bench_timeout);
  result.exit_code = outcome.exit_code;
  result.timed_out = outcome.timed_out;
  // The readers end by themselves once every writer has closed the pipes; the grace bounds the
  // wait for a writer that escaped the kill.
  if (!running.wait_until(Clock::now() + kReaderGrace)) cancel->signal();
  result.stdout_tail = std::move(out).join();
  result.stderr_tail = std::move(err).join();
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
  judge(report, result);
  report.benchmark = std::move(result);
}

std::string read_pipe_tail(platform::UniqueFd pipe, int cancel_fd) {
  TailBuffer tail;
  std::array<char, kChunkBytes> chunk;
  for (;;) {
    auto read = platform::read_some(pipe.get(), chunk, cancel_fd);
    if (!read) break;
    tail.append(std::string_view(chunk.data(), read->bytes));
    if (read->bytes == 0 || read->cancelled) break;
  }
  return utf8_lossy(tail.bytes());
}

}  // namespace vantorelle
