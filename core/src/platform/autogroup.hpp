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

#include "platform/io_result.hpp"

namespace vantorelle::platform {

// Whether the scheduler shares the CPU out by session now.
bool autogroup_scheduling();

// Gives the session `leader` leads the nice value `nice` (-20 to 19); where the scheduler does not
// share by session it does nothing. Below 0 it needs the privilege a nice value below 0 needs
// (PermissionDenied). Unprivileged processes may make one such change a tenth of a second across
// the whole machine: a busy moment is waited out until `deadline`, and WouldBlock past it. A
// process that leads no session is InvalidInput: its group is the session of whoever started it.
IoResult<void> set_session_nice(pid_t leader, int nice,
                                std::chrono::steady_clock::time_point deadline);

}  // namespace vantorelle::platform
