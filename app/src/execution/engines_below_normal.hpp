// What a run says of engines that play clocked games below normal priority. Such an engine gets
// little of a busy machine's CPU and loses its games on time: a run started under `nice`, whose
// engines keep its nice value, or one whose `priority` is idle or below-normal. The run says so
// once as it starts, with how to keep full speed, and its console links the time losses of such
// engines that got next to no CPU to it (console_progress.hpp).
#pragma once

#include <string>
#include <vector>

#include "config/engine_profile.hpp"

namespace vantorelle {

// How a run places its engines against the rest of the machine: the nice value this program runs
// at, which its engines inherit, whether they run in sessions of their own, and whether the
// scheduler shares the CPU by session.
struct RunPlacement {
  int inherited = 0;
  bool own_session = true;
  bool autogroup = true;
};

// This program's placement, as the system and the environment say now.
RunPlacement current_run_placement();

// The participants whose games have a clock and whose engines `placement` ranks below normal
// against the rest of the machine (machine_nice above 0), in participant order.
std::vector<std::string> engines_below_normal(const std::vector<EngineProfile>& participants,
                                              const RunPlacement& placement);

// The warning ("warning: ...\n") that names those engines, their nice value and its cause, what it
// costs on a busy machine and how to keep full speed: no `nice`, `priority = "normal"`, or, where
// the scheduler shares by session and the engines have sessions of their own, the way of a user
// who cannot lower a nice value: VANTORELLE_ENGINE_SESSIONS=shared. Empty when there are none.
std::string engines_below_normal_warning(const std::vector<EngineProfile>& participants,
                                         const RunPlacement& placement);

// Prints that warning for this program's placement on standard error, once per process: a
// command that plays run after run says it for the first.
void warn_of_engines_below_normal(const std::vector<EngineProfile>& participants);

}  // namespace vantorelle
