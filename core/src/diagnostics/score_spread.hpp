// How far the score of a short run can be trusted: the quantile that a spread estimated from a
// few results calls for, and the least spread that a few results can fail to show.
//
// A run's score is a mean over independent units (game pairs, or single games where the anchor
// completed no pair). With few units the spread observed among them is itself uncertain: it can
// even be zero when every unit happened to end alike, which would make any difference look
// certain. These two figures keep a comparison of short runs honest.
#pragma once

#include <cstdint>

namespace vantorelle {

// The two-sided 95% quantile of Student's t with `degrees` degrees of freedom: what 1.96 becomes
// when the spread is estimated from the units themselves. Infinite for 0 degrees of freedom.
double student_t95(uint64_t degrees);

// The least variance per unit (on the scale of the mean score per game) that `units` results
// can fail to show at 95%: where none of n units ended otherwise, up to a share of 3/n (at most
// a half) of them could still end one step away, a step being a half point of a pair (a quarter
// on the per-game scale) or, for single games, a draw for a win (a half). Zero without units.
double least_unit_variance(uint64_t units, bool pairs);

}  // namespace vantorelle
