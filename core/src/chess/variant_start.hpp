// Chess960 and DFRC (double Fischer random) start positions by number.
//
// A start number is reduced modulo 960 to choose the position, in the standard Chess960
// numbering (518 is the classical setup); labels show the number as given.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "openings/opening.hpp"
#include "util/rng.hpp"

namespace vantorelle {

// White's back rank of a start number, files a to h, upper case ("RNBQKBNR" for 518).
std::string chess960_back_rank(std::uint32_t number);

// "{black rank}/pppppppp/8/8/8/8/PPPPPPPP/{white rank} w {castling} - 0 1" with White's and
// Black's rook files (a-side first) as castling letters.
std::string dfrc_start_fen(std::uint32_t white, std::uint32_t black);

// The files of a back rank's rooks, a to h: upper case ("AH") and lower case ("ah").
std::string castling_letters_white(std::string_view back_rank);
std::string castling_letters_black(std::string_view back_rank);
std::string lowercase_back_rank(std::string_view back_rank);

// An opening set up from the two start numbers, labelled "{kind}:{white}/{black}".
Opening variant_start_opening(std::uint32_t white, std::uint32_t black, std::uint64_t index,
                              std::string_view kind);

// One "chess960" opening per number (the same number for both sides), indexes counting up from
// first_index.
std::vector<Opening> chess960_openings(std::span<const std::uint32_t> numbers,
                                       std::uint64_t first_index);

// One "dfrc" opening per index in [first, end), White's number drawn before Black's, each
// uniform in 0..959.
std::vector<Opening> random_dfrc_openings(Rng& rng, std::uint64_t first, std::uint64_t end);

}  // namespace vantorelle
