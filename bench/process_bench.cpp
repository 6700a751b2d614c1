// The round trip of one line to a child process and its reply: over a bare pipe pair between
// two processes, and through EngineProcess (its write, the wait on its pipes, the line split and
// stamp) to proc_child. The difference is what the engine layer adds to every move; the CPU time
// is the whole process's, so any thread the engine layer used would be counted.
//
// Argument 1 runs everything on one CPU: unpinned, the cost depends mostly on how fast an idle
// CPU wakes (slow in virtual machines); pinned, what remains is the software's own overhead.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>

#include "engine/process.hpp"
#include "platform/fd.hpp"

namespace {

using namespace std::chrono_literals;
using namespace vantorelle;

// Keeps the calling thread (and the processes and threads it starts) on its first allowed CPU
// while it lives, when `pin` is set.
class OneCpu {
 public:
  explicit OneCpu(bool pin) {
    if (!pin || ::sched_getaffinity(0, sizeof saved_, &saved_) != 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &saved_)) {
        CPU_SET(cpu, &one);
        break;
      }
    }
    pinned_ = ::sched_setaffinity(0, sizeof one, &one) == 0;
  }
  ~OneCpu() {
    if (pinned_) ::sched_setaffinity(0, sizeof saved_, &saved_);
  }

 private:
  cpu_set_t saved_{};
  bool pinned_ = false;
};

// The child's side of the bare ping-pong: a "pong" line for each line read, until the end.
[[noreturn]] void pong_loop(int in, int out) {
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n <= 0) ::_exit(0);
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] == '\n' && ::write(out, "pong\n", 5) != 5) ::_exit(1);
    }
  }
}

void BM_RawPipeRoundTrip(benchmark::State& state) {
  OneCpu pin(state.range(0) != 0);
  auto to_child = platform::make_pipe();
  auto from_child = platform::make_pipe();
  if (!to_child || !from_child) return state.SkipWithError("pipe");
  pid_t pid = ::fork();
  if (pid == 0) {
    // Our copies of the parent's ends would keep the child from ever seeing the end of input.
    to_child->write_end.reset();
    from_child->read_end.reset();
    pong_loop(to_child->read_end.get(), from_child->write_end.get());
  }
  to_child->read_end.reset();
  from_child->write_end.reset();
  int out = to_child->write_end.get();
  int in = from_child->read_end.get();
  char reply[16];
  for (auto _ : state) {
    if (::write(out, "ping\n", 5) != 5) return state.SkipWithError("write");
    std::size_t got = 0;
    while (got == 0 || reply[got - 1] != '\n') {
      ssize_t n = ::read(in, reply + got, sizeof reply - got);
      if (n <= 0) return state.SkipWithError("read");
      got += static_cast<std::size_t>(n);
    }
  }
  to_child->write_end.reset();
  ::waitpid(pid, nullptr, 0);
}
BENCHMARK(BM_RawPipeRoundTrip)->Arg(0)->Arg(1)->UseRealTime()->MeasureProcessCPUTime();

// proc_child is built with the tests.
#ifdef VANTORELLE_TOOL_PROC_CHILD
void BM_EngineProcessRoundTrip(benchmark::State& state) {
  OneCpu pin(state.range(0) != 0);
  auto process = spawn_engine_process(
      EngineCommand{"bench", VANTORELLE_TOOL_PROC_CHILD, {}, {}, {}}, std::nullopt);
  if (!process) return state.SkipWithError(process.error().display().c_str());
  for (auto _ : state) {
    if (!process->send_line("echo pong")) return state.SkipWithError("send");
    auto line = process->read_line(std::chrono::steady_clock::now() + 10s);
    if (!line) return state.SkipWithError("no reply");
    benchmark::DoNotOptimize(line->arrived);
  }
}
BENCHMARK(BM_EngineProcessRoundTrip)->Arg(0)->Arg(1)->UseRealTime()->MeasureProcessCPUTime();
#endif

}  // namespace
