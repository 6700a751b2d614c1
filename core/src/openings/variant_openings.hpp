// Openings from Chess960 and DFRC start numbers: one opening a start position, set up and
// played under Chess960 rules.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "chess/variant.hpp"
#include "error.hpp"
#include "openings/opening.hpp"
#include "util/rng.hpp"

namespace vantorelle {

// An opening set up from the two start numbers, labelled "{kind}:{white}/{black}" with the
// variant's word ("chess960", "dfrc").
Opening variant_start_opening(std::uint32_t white, std::uint32_t black, std::uint64_t index,
                              VariantKind kind);

// One "chess960" opening per number (the same number for both sides), indexes counting up from
// first_index.
std::vector<Opening> chess960_openings(std::span<const std::uint32_t> numbers,
                                       std::uint64_t first_index);

// `opening`, written for standard chess, as a Chess960 opening: set up from its start position
// (the classical setup when it has none) read under Chess960 rules, with its moves in Chess960
// form (castling as the king taking its rook). A start position or move that does not read gives
// its chess error.
Result<Opening> as_chess960_opening(Opening opening);

// One "dfrc" opening per index in [first, end), White's number drawn before Black's, each
// uniform in 0..959.
std::vector<Opening> random_dfrc_openings(Rng& rng, std::uint64_t first, std::uint64_t end);

}  // namespace vantorelle
