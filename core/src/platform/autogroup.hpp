// The share of a loaded machine a session gets under Linux's autogroup scheduling.
//
// With autogroup on (/proc/sys/kernel/sched_autogroup_enabled), the scheduler shares the CPU out
// between sessions first and only then between the processes of each session: a process's nice
// value ranks it against its own session alone. Each session's group has a nice value of its own,
// 0 when the session is made, which ranks the whole session against the others; a process that
// leads a session of its own yields to the rest of the machine only as far as that value says.
// Every process of the session shares the value, whatever it forks.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

#include "platform/fd.hpp"
#include "platform/io_result.hpp"

namespace vantorelle::platform {

// Whether the scheduler shares the CPU out by session now.
bool autogroup_scheduling();

// How long a change the system turned away for being too soon after another waits before it is
// asked again.
inline constexpr std::chrono::milliseconds kSessionNiceRetry{2};

// The nice value `nice` (-20 to 19) for the session a process leads, held on that process: asked
// for again later it reaches that session or none, never a session whose leader took the same
// process id since.
class SessionNiceChange {
 public:
  // For the session `leader` leads. A process that leads no session is InvalidInput: its group is
  // the session of whoever started it. Where the scheduler does not share by session the change
  // does nothing.
  static IoResult<SessionNiceChange> open(pid_t leader, int nice);

  // Asks the system for the change. Below 0 it needs the privilege a nice value below 0 needs
  // (PermissionDenied). Unprivileged processes may make one such change a tenth of a second across
  // the whole machine: a busy moment is waited out, asking every kSessionNiceRetry, until
  // `deadline` (one ask when it has passed), and WouldBlock past it. A leader that has ended fails
  // with the system's error.
  IoResult<void> ask(std::chrono::steady_clock::time_point deadline) const;

  int nice() const { return nice_; }

 private:
  SessionNiceChange(UniqueFd fd, int nice) : fd_(std::move(fd)), nice_(nice) {}

  UniqueFd fd_;  // the leader's autogroup file; none where nothing is to change
  int nice_ = 0;
};

}  // namespace vantorelle::platform
