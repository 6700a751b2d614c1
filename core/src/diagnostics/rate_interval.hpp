// How far two rates of rare events (an engine's failures per game) can differ by chance.
//
// A rate estimated from a few events out of many games is badly described by its normal
// approximation: with no event at all its spread is zero, which makes any event in the other run
// look certain. Wilson's score interval holds its coverage at such counts, and Newcombe's
// combination of two of them bounds the difference of two rates.
#pragma once

#include <cstdint>

namespace vantorelle {

struct RateInterval {
  double low = 0.0;
  double high = 0.0;
};

// Wilson's score interval of `count` events in `trials` (above 0) at the normal quantile `z`.
RateInterval wilson_interval(uint64_t count, uint64_t trials, double z);

// How far the rate of `current` must rise above that of `baseline` (or fall below it, with `rise`
// false) before the difference is beyond chance at `z`: Newcombe's hybrid score bound, from the
// two runs' Wilson intervals. Both counts are out of trials above 0.
double rate_difference_margin(uint64_t baseline_count, uint64_t baseline_trials,
                              uint64_t current_count, uint64_t current_trials, double z, bool rise);

}  // namespace vantorelle
