// Chess960 and DFRC (double Fischer random) start positions by number.
//
// A start number is reduced modulo 960 to choose the position, in the standard Chess960
// numbering (518 is the classical setup); labels show the number as given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantorelle {

// How many Chess960 start positions there are; start numbers are taken modulo this.
inline constexpr std::uint32_t kChess960Positions = 960;
// The number of the classical setup.
inline constexpr std::uint32_t kClassicalStartNumber = 518;

// White's back rank of a start number, files a to h, upper case ("RNBQKBNR" for 518).
std::string chess960_back_rank(std::uint32_t number);

// "{black rank}/pppppppp/8/8/8/8/PPPPPPPP/{white rank} w {castling} - 0 1" with White's and
// Black's rook files as castling letters, king side first (Shredder-FEN: "HAha" for 518).
std::string dfrc_start_fen(std::uint32_t white, std::uint32_t black);

// The files of a back rank's rooks, king side first, so from h to a: upper case ("HA") and lower
// case ("ha").
std::string castling_letters_white(std::string_view back_rank);
std::string castling_letters_black(std::string_view back_rank);
std::string lowercase_back_rank(std::string_view back_rank);

}  // namespace vantorelle
