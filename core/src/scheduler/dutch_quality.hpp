// The cost of a pair or of a (partial or complete) pairing, compared field by field in the order
// of declaration: the first field that differs decides and the lesser record is the better one.
// Lists compare element by element; a list that is a prefix of the other is the lesser.
#pragma once

#include <compare>
#include <cstdint>
#include <vector>

namespace vantorelle {

struct DutchPairingQuality {
  // One per pair: the absolute difference of the two scores.
  std::vector<uint32_t> score_differences{};
  // Players, in pairs that only the topscorer exception allows, whose colour difference would
  // reach 3 in absolute value, and those who would get the same colour a third time in a row.
  uint32_t topscorer_colour_excess = 0;
  uint32_t topscorer_colour_repeats = 0;
  // Players whose preferred colour is not given, and those among them whose preference is strong
  // or absolute.
  uint32_t unmet_preferences = 0;
  uint32_t unmet_strong_preferences = 0;
  // Players who float in this pair the way they floated in their last (second-last) round.
  uint32_t repeated_downfloats = 0;
  uint32_t repeated_upfloats = 0;
  uint32_t downfloats_two_back = 0;
  uint32_t upfloats_two_back = 0;
  // The score difference of the pair behind each case counted above.
  std::vector<uint32_t> repeated_downfloat_differences{};
  std::vector<uint32_t> repeated_upfloat_differences{};
  std::vector<uint32_t> downfloat_two_back_differences{};
  std::vector<uint32_t> upfloat_two_back_differences{};
  // Two per pair, in the order the pairs were chosen: the opponent's distance from its natural
  // place in the score group, then its pairing number. Filled by the search, not by a pair.
  std::vector<uint32_t> placements{};

  DutchPairingQuality& operator+=(const DutchPairingQuality& other);

  friend auto operator<=>(const DutchPairingQuality&, const DutchPairingQuality&) = default;
};

// Sorts the five score lists in descending order, so that pairings compare by their worst
// differences first; `placements` keeps its order.
void sort_quality_lists(DutchPairingQuality& quality);

}  // namespace vantorelle
