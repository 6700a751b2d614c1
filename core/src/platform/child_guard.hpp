// The guard that ends our children's process trees when this program dies without ending them
// itself (SIGKILL, a crash).
//
// The kernel's death signal reaches only a direct child: an engine started through a wrapper
// script would leave the real engine running. So a small guard process, forked at start-up,
// learns the process group of every child we start and forget over a pipe; when our end of the
// pipe closes, which happens however this program ends, it kills every group still on its list.
// A group is forgotten before its leader is reaped, so the guard never signals a reused number.
#pragma once

#include <sys/types.h>

#include "platform/io_result.hpp"

namespace vantorelle::platform {

// Forks the guard. Call once, at start-up, before any thread is started. Without it the other
// two calls do nothing.
IoResult<void> start_child_guard();

// The process group `pgid` is to be killed if this program dies.
void guard_process_group(pid_t pgid);
// The process group `pgid` is no longer ours (its leader is about to be reaped).
void release_process_group(pid_t pgid);

}  // namespace vantorelle::platform
