#include "diagnostics/rate_interval.hpp"

#include <algorithm>
#include <cmath>

namespace vantorelle {

RateInterval wilson_interval(uint64_t count, uint64_t trials, double z) {
  const auto n = static_cast<double>(trials);
  const auto x = static_cast<double>(std::min(count, trials));
  const double z2 = z * z;
  const double centre = (x + z2 / 2.0) / (n + z2);
  const double half = z / (n + z2) * std::sqrt(x * (n - x) / n + z2 / 4.0);
  return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

double rate_difference_margin(uint64_t baseline_count, uint64_t baseline_trials,
                              uint64_t current_count, uint64_t current_trials, double z,
                              bool rise) {
  const double pb = static_cast<double>(baseline_count) / static_cast<double>(baseline_trials);
  const double pc = static_cast<double>(current_count) / static_cast<double>(current_trials);
  const RateInterval b = wilson_interval(baseline_count, baseline_trials, z);
  const RateInterval c = wilson_interval(current_count, current_trials, z);
  // A rise is beyond chance when the current rate's low end stays above the baseline's high end
  // by more than their two half-widths on those sides allow together.
  const double current_side = rise ? pc - c.low : c.high - pc;
  const double baseline_side = rise ? b.high - pb : pb - b.low;
  return std::sqrt(current_side * current_side + baseline_side * baseline_side);
}

}  // namespace vantorelle
