/*
 * Merges and normalises pairing costs. `operator+=` folds the cost of a pair or partial pairing
 * into a running total: counters add, and each list takes the other's entries appended in order.
 * `sort_quality_lists` then puts the five score lists in descending order before two totals are
 * compared, and leaves `placements` in search order.
 */
#include "scheduler/dutch_quality.hpp"

#include <algorithm>
#include <functional>

namespace vantorelle {
namespace {

void append(std::vector<uint32_t>& to, const std::vector<uint32_t>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

// Appending rather than merging keeps one entry per pair or float case, so after any number of
// additions the lists hold every case once. Their order stays unsorted until `sort_quality_lists`
// runs.
DutchPairingQuality& DutchPairingQuality::operator+=(const DutchPairingQuality& other) {
  append(score_differences, other.score_differences);
  topscorer_colour_excess += other.topscorer_colour_excess;
  topscorer_colour_repeats += other.topscorer_colour_repeats;
  unmet_preferences += other.unmet_preferences;
  unmet_strong_preferences += other.unmet_strong_preferences;
  repeated_downfloats += other.repeated_downfloats;
  repeated_upfloats += other.repeated_upfloats;
  downfloats_two_back += other.downfloats_two_back;
  upfloats_two_back += other.upfloats_two_back;
  append(repeated_downfloat_differences, other.repeated_downfloat_differences);
  append(repeated_upfloat_differences, other.repeated_upfloat_differences);
  append(downfloat_two_back_differences, other.downfloat_two_back_differences);
  append(upfloat_two_back_differences, other.upfloat_two_back_differences);
  append(placements, other.placements);
  return *this;
}

void sort_quality_lists(DutchPairingQuality& quality) {
  // `placements` is left out, so it keeps the order in which pairs were chosen.
  for (auto* list : {&quality.score_differences, &quality.repeated_downfloat_differences,
                     &quality.repeated_upfloat_differences, &quality.downfloat_two_back_differences,
                     &quality.upfloat_two_back_differences}) {
    // Descending order makes the worst difference compare first; for example {2,0,4} becomes
    // {4,2,0}.
    std::ranges::sort(*list, std::greater<>());
  }
}

}  // namespace vantorelle
