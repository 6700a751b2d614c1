// Placing a running engine: the CPUs its threads may use and how eagerly they are scheduled.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "config/enums.hpp"
#include "engine/owed_session_nice.hpp"
#include "engine/process.hpp"
#include "error.hpp"

namespace vantorelle {

// Restricts every thread of the engine to `cpus`; an empty list changes nothing. Fails with the
// Engine error "apply CPU affinity [0, 1]: {os error}".
Result<void> apply_cpu_affinity(const EngineProcess& process, std::span<const std::uint32_t> cpus);

// What a priority makes of an engine that inherited the nice value `inherited` from this program.
// Idle is nice 19, below-normal 10, above-normal -5, high -10, set on every process of the
// engine's group; normal keeps the inherited value, so that a run started under `nice` has its
// engines yield as it does, and below-normal and idle keep it when it is higher than theirs, so
// that no engine below normal gets more of the machine than a normal one of the same run. An engine
// that leads a session of its own carries its nice value on to its session, or it would rank only
// against itself and take a whole session's part of a loaded machine whatever its priority; a
// session starts at 0, which needs no change.
struct PriorityPlan {
  std::optional<int> nice;          // for the engine's processes; none: they keep the inherited one
  std::optional<int> session_nice;  // for the engine's session; none: it stays as it started
};
PriorityPlan plan_priority(ProcessPriority priority, int inherited, bool own_session);

// The nice value of the session of an engine that ended up with the nice value `engine_nice`.
std::optional<int> session_nice(int engine_nice, bool own_session);

// The nice value by which plan_priority ranks the engine against the rest of the machine: where
// the scheduler shares by session (`autogroup`), its session's, which is this program's (taken
// as 0) when the engine leads none; elsewhere its own. Above 0 the engine runs below normal: on a
// busy machine it gets little of the CPU.
int machine_nice(ProcessPriority priority, int inherited, bool own_session, bool autogroup);

// Carries out plan_priority for the engine. A nice value the system refuses for want of the
// privilege (any below the inherited one) is not an error: the engine, and its session, keep the
// inherited value, and a warning is printed once per run; so is a session the system refuses its
// nice value. Without the privilege the system takes one change of a session's nice value a
// tenth of a second across the machine: the start waits for its turn once, up to 5 s for the
// engine's session and those of its detached processes together, and a session still turned away
// then is owed its value, which is returned (a warning says so once per run) and asked for in the
// background while it is held, so that every engine of the run ends at the value its priority
// gives without a game waiting for it. Other failures are the Engine error
// "apply process priority {Name}: {os error}".
Result<OwedSessionNice> apply_process_priority(const EngineProcess& process,
                                               ProcessPriority priority);

}  // namespace vantorelle
