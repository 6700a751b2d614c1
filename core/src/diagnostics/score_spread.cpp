#include "diagnostics/score_spread.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace vantorelle {

double student_t95(uint64_t degrees) {
  // Below fifteen degrees the expansion that follows is off by a ten-thousandth or more.
  static constexpr std::array<double, 15> kSmall = {
      std::numeric_limits<double>::infinity(), 12.7062, 4.3027, 3.1824, 2.7764, 2.5706, 2.4469,
      2.3646, 2.3060, 2.2622, 2.2281, 2.2010, 2.1788, 2.1604, 2.1448};
  if (degrees < kSmall.size()) return kSmall[degrees];
  // The Cornish-Fisher expansion of the quantile in powers of 1/degrees around the normal one.
  constexpr double z = 1.959963984540054;
  const double z3 = z * z * z;
  const double z5 = z3 * z * z;
  const double z7 = z5 * z * z;
  const double d = static_cast<double>(degrees);
  return z + (z3 + z) / (4.0 * d) + (5.0 * z5 + 16.0 * z3 + 3.0 * z) / (96.0 * d * d) +
         (3.0 * z7 + 19.0 * z5 + 17.0 * z3 - 15.0 * z) / (384.0 * d * d * d);
}

double least_unit_variance(uint64_t units, bool pairs) {
  if (units == 0) return 0.0;
  const double share = std::min(3.0 / static_cast<double>(units), 0.5);
  const double step = pairs ? 0.25 : 0.5;
  return step * step * share * (1.0 - share);
}

}  // namespace vantorelle
