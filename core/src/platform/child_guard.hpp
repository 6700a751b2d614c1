// The guard that ends our children's process trees when this program dies without ending them
// itself (SIGKILL, a crash).
//
// The kernel's death signal reaches only a direct child: an engine started through a wrapper
// script would leave the real engine running. So a small guard process, forked at start-up,
// learns the process group of every child we start and forget over a pipe; when our end of the
// pipe closes, which happens however this program ends, it kills every group still on its list.
// A group is forgotten before its leader is reaped, so the guard never signals a reused number.
// A group started with a stop grace (process.hpp) is asked to end with SIGTERM first, and the
// marked processes are killed only after it ended or its grace passed, so that a job launcher
// such as srun outlives its remote task long enough to release its job; a group found gone
// meanwhile is signalled no more, as its number may be reused once init reaps its leader.
//
// A descendant that leaves its group (setsid, a daemon) is out of reach of both. So this program
// is also a child subreaper: a descendant whose parent dies becomes our child, and is ended once
// no child of ours still runs in its group (after every reap of a child, and at the end). And
// every child inherits an environment entry naming this run and every run of this program above
// it, by which the guard finds and kills whatever descends from us when we die, wherever it was
// reparented, the engines of runs started under ours included.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <string_view>

#include "platform/io_result.hpp"

namespace vantorelle::platform {

// The environment entry every process we start inherits: the marks of every run of this program
// above us, and ours last, each "{pid}:{start}", joined with ",". A run started inside an engine
// of another (or by it, as dispatch starts workers) thus carries the outer run's mark on to all
// it starts, and the outer run's guard finds them however deep they are. No caller's environment
// for a child replaces or removes it (process.hpp).
inline constexpr std::string_view kGuardVariable = "VANTORELLE_GUARD";

// The guard's process name, which `ps -e`, `pgrep` and `pkill` match (without -f): free of this
// program's name, so that `pkill vantorelle` ends the program and leaves the guard to end what
// the program started. (Forked, not executed, the guard keeps this program's command line, so
// `pkill -f vantorelle` matches it too.)
inline constexpr const char* kGuardProcessName = "vt-child-guard";

// Forks the guard and makes this program a child subreaper. Call once, at start-up, before any
// thread is started. Without it the other calls do nothing.
IoResult<void> start_child_guard();

// Held by whoever forks a child until the child is guarded, so that the ending of adopted
// processes never takes a child that was just started.
std::unique_lock<std::recursive_mutex> hold_child_table();

// The process group `pgid` is to be killed if this program dies; with a `stop_grace`, it is sent
// SIGTERM first and killed only when it has not ended within that long.
void guard_process_group(pid_t pgid, std::chrono::milliseconds stop_grace = {});
// The process group `pgid` is no longer ours (its leader is about to be reaped).
void release_process_group(pid_t pgid);
// The child `pid` has been reaped: it is forgotten, and what it left behind is ended.
void child_reaped(pid_t pid);

// Kills and reaps every process adopted by this program (a child we did not start) that no
// running child of ours leads the group of.
void end_adopted_processes();

}  // namespace vantorelle::platform
