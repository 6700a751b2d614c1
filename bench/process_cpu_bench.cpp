// What measuring an engine's CPU adds to each search: one measurement (its start and its
// reading) of an idle process tree, with the walk of the tree's children lists that a start makes
// once a second, and with that walk at every start; and one resumed from the last reading, as a
// search of an engine asked nothing since its last move is measured, which reads the clocks once.
// Argument 1 measures a wrapper: a process that runs the engine as its child, whose identity is
// checked at each reading.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "platform/process_tree_cpu.hpp"

namespace {

using namespace std::chrono_literals;
using vantorelle::platform::ProcessTreeCpu;

// An idle process in a group of its own, with an idle child of its own when `wrapper` is set;
// the group is killed at the end.
class IdleTree {
 public:
  explicit IdleTree(bool wrapper) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      if (wrapper && ::fork() == 0) {
        for (;;) ::pause();
      }
      // Answer once the tree is whole, so that the first walk finds all of it.
      [[maybe_unused]] auto n = ::write(ready[1], "r", 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    [[maybe_unused]] auto n = ::read(ready[0], &byte, 1);
    ::close(ready[0]);
  }
  ~IdleTree() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

void measure(benchmark::State& state, std::chrono::steady_clock::duration rescan_every,
             bool resumed = false) {
  IdleTree tree(state.range(0) != 0);
  ProcessTreeCpu cpu(tree.pid(), rescan_every);
  for (auto _ : state) {
    if (resumed) {
      cpu.resume();
    } else {
      cpu.start();
    }
    benchmark::DoNotOptimize(cpu.elapsed_us());
  }
}

void BM_SearchCpuMeasurement(benchmark::State& state) {
  measure(state, ProcessTreeCpu::kRescanEvery);
}
BENCHMARK(BM_SearchCpuMeasurement)->Arg(0)->Arg(1);

void BM_SearchCpuMeasurementWithWalk(benchmark::State& state) {
  measure(state, 0s);
}
BENCHMARK(BM_SearchCpuMeasurementWithWalk)->Arg(0)->Arg(1);

void BM_SearchCpuMeasurementResumed(benchmark::State& state) {
  measure(state, ProcessTreeCpu::kRescanEvery, true);
}
BENCHMARK(BM_SearchCpuMeasurementResumed)->Arg(0)->Arg(1);

}  // namespace
