// Ending a child's whole process group from another thread than the one that owns the child.
#pragma once

#include <sys/types.h>

namespace vantorelle::platform {

// Sends SIGKILL to the process group `pgid` (a child started by ChildProcess leads its own group,
// so its pid is the group's id). The caller must know the child is not reaped yet, or the id may
// name another group. Errors are ignored: a group that is gone needs no killing.
void kill_process_group(pid_t pgid);

}  // namespace vantorelle::platform
