// The CPU time a process and every process descended from it use over a span of time: the
// measure of an engine's work in one search, which the machine's load, unlike the wall time,
// does not move.
//
// Each process of the tree is read through its CPU clock (clock_getcpuclockid): all its threads,
// those that ended included, to the nanosecond, one system call a process. The processes are
// found by following the kernel's children lists down from the root (/proc/PID/task/TID/
// children); that walk is made again at a start once the last one is `rescan_every` old, so a
// measurement costs at each end a clock reading per process, and a read of /proc/PID/stat per
// process other than the root (see below): one system call for an engine that starts none.
//
// A CPU clock names a process by its number, which the system gives to another process once the
// first has ended and been waited for. So each process the walk finds below the root is held by
// a descriptor on its /proc/PID/stat, which names the process itself, with the start time read
// there; after each reading of its clock that descriptor must still read the same start time, or
// the reading is a stranger's and the process is forgotten. The root is the caller's own child:
// its number stays its own until the caller waits for it, after which it must not be measured.
//
// Between two walks the processes measured stay the same, which keeps a measurement honest when
// the tree changes in it:
// - A process that exits in a measurement takes its time so far out of its clock and, once its
//   parent has waited for it, into that parent's time of waited-for children, which is read
//   (/proc/PID/stat, to the clock tick: 10 ms) for every process that had children at the last
//   walk. Its work therefore counts to within a tick or two; a process that starts and waits for
//   children only between two walks is measured without them.
// - A process started in a measurement counts from the first start that finds it on: its work
//   before that is never counted. A wrapper that starts its engine as it starts is thus measured
//   whole from the first measurement on, at least one walk being made then.
// - A process whose parent exits is adopted outside the tree and is no longer found.
// A measurement never reads less than nothing: a tick's rounding that would make it so reads 0.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <vector>

#include "platform/fd.hpp"
#include "platform/proc_stat.hpp"

namespace vantorelle::platform {

class ProcessTreeCpu {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kRescanEvery = std::chrono::seconds(1);
  // How a held /proc/PID/stat is read: read_proc_stat, but in a test that plays a process
  // replaced by another of the same number.
  using StatReader = std::optional<ProcStat> (*)(int fd);

  explicit ProcessTreeCpu(pid_t root, Clock::duration rescan_every = kRescanEvery,
                          StatReader read_stat = read_proc_stat);

  // Begins a measurement, walking the tree first when the last walk is `rescan_every` old.
  void start();
  // Begins a measurement at the last elapsed_us() reading, reading no clock, for a caller that
  // knows the tree had nothing to do since; start() when there is no such reading or a walk is
  // due.
  void resume();
  // The CPU time, in microseconds, the tree used since the measurement began; nothing before a
  // start, and when the root's clock could not be read then or now (it has exited, or no such
  // process exists).
  std::optional<std::uint64_t> elapsed_us();

 private:
  struct Member {
    pid_t pid = 0;
    clockid_t clock = 0;
    // /proc/PID/stat: held for every process but the root, and for the root when it had
    // children at the last walk.
    UniqueFd stat;
    std::uint64_t start_ticks = 0;
    // It had children at the last walk: the time of those it waits for counts.
    bool waits = false;
  };

  bool walk_due(Clock::time_point now) const {
    return !walked_ || now - *walked_ >= rescan_every_;
  }
  void walk();
  // A member for process `pid`, found as a child of `parent` (the root has none); nothing when
  // it is gone, or its number already names another process.
  std::optional<Member> find_member(pid_t pid, std::optional<pid_t> parent);
  // The tree's CPU time so far in nanoseconds; nothing when the root cannot be read. Processes
  // found ended are forgotten.
  std::optional<std::uint64_t> read_ns();

  pid_t root_;
  Clock::duration rescan_every_;
  StatReader read_stat_;
  std::optional<Clock::time_point> walked_;
  std::vector<Member> members_;  // the root first
  std::optional<std::uint64_t> start_ns_;
  std::optional<std::uint64_t> last_ns_;  // the last elapsed_us() reading
};

}  // namespace vantorelle::platform
