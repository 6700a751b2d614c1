// The search-speed signal of a comparison: whether the anchor searches slower or faster per node
// in the current run than in the baseline.
//
// Where both runs recorded the CPU time of the anchor's searches, speed is nodes per CPU-second:
// the time the machine gives other programs is not in it, so it is judged whatever changed of the
// engines (a slower program behind an unchanged wrapper is slower), against the opponent's in the
// same games while the opponent is unchanged, else as the anchor's own. Each is judged against
// the spread of its games and a floor for what differs between two runs on a loaded machine, which
// no game of one run shows (for a compiled program, the most an engine, a wrapper or a compiled
// relay in front of one needs, which no log tells apart); the relative speed against a wider floor
// where an interpreter runs in front of the anchor (its command's own, through env, or by its
// program's `#!` line). Where either run starved its engines (they got a small share of a core
// over their searches) the anchor's own speed is not judged and the relative one only against the
// wider floor of such runs. Every spread is one of the logarithm of a speed, and a change is
// weighed on that scale, a rise and a fall by one factor alike: the signal gives the spread as
// its threshold, the speeds it allows around the baseline (baseline·e^∓spread) and the floor it
// took, also where it leaves the speed unjudged. Nothing is judged
// where a run played the anchor from more than one program. A speed that moved with nothing
// recorded of the anchor changed names no cause but an interpreter its command starts, and says
// so where only the seed or the openings changed. Where a run lacks the anchor's CPU time (older
// logs, a process that could not be read), speed is taken over the wall clock as before: against an
// unchanged opponent only, and charged to the anchor only when something of the anchor changed.
#pragma once

#include <cstdint>

#include "diagnostics/comparison_signals.hpp"
#include "diagnostics/engine_changes.hpp"
#include "diagnostics/run_analysis.hpp"

namespace vantorelle {

// The ended games with timed moves a run needs for a speed figure of its own.
inline constexpr uint64_t kMinSpeedGames = 10;

ComparisonSignal speed_signal(const RunAnalysis& baseline, const RunAnalysis& current,
                              SameHardware same_hardware, const EngineChanges& changes);

}  // namespace vantorelle
