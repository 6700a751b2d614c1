// Squares, pieces and bitboards: the vocabulary of the move generator.
//
// Squares are numbered a1 = 0, b1 = 1, ..., h8 = 63; a bitboard holds one bit per square in that
// order. Everything here is constexpr so that the leaper tables can be built by the compiler.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "color.hpp"

namespace vantorelle {

using Bitboard = std::uint64_t;
using Square = std::uint8_t;

inline constexpr Square kNoSquare = 64;
inline constexpr int kSquareCount = 64;

enum class PieceKind : std::uint8_t { Pawn, Knight, Bishop, Rook, Queen, King };
inline constexpr int kPieceKindCount = 6;

struct Piece {
  Color color;
  PieceKind kind;
  friend constexpr bool operator==(Piece, Piece) = default;
};

constexpr int color_index(Color c) {
  return c == Color::White ? 0 : 1;
}
constexpr int kind_index(PieceKind k) {
  return static_cast<int>(k);
}

constexpr Square square_at(int file, int rank) {
  return static_cast<Square>(rank * 8 + file);
}
constexpr int square_file(Square s) {
  return s & 7;
}
constexpr int square_rank(Square s) {
  return s >> 3;
}
constexpr Bitboard square_bb(Square s) {
  return Bitboard{1} << s;
}

inline constexpr Bitboard kFileA = 0x0101010101010101ULL;
inline constexpr Bitboard kRank1 = 0xffULL;
constexpr Bitboard file_bb(int file) {
  return kFileA << file;
}
constexpr Bitboard rank_bb(int rank) {
  return kRank1 << (8 * rank);
}

// The rank a side's pieces start on (0 for White, 7 for Black).
constexpr int back_rank(Color c) {
  return c == Color::White ? 0 : 7;
}
// Rank r as seen from the side c (relative_rank(Black, 0) is the eighth rank).
constexpr int relative_rank(Color c, int r) {
  return c == Color::White ? r : 7 - r;
}

constexpr Square lowest_square(Bitboard b) {
  return static_cast<Square>(std::countr_zero(b));
}
constexpr Square pop_lowest(Bitboard& b) {
  const Square s = lowest_square(b);
  b &= b - 1;
  return s;
}
constexpr bool more_than_one(Bitboard b) {
  return (b & (b - 1)) != 0;
}
constexpr int count_squares(Bitboard b) {
  return std::popcount(b);
}

// Shifts that drop bits falling off the board.
constexpr Bitboard shift_north(Bitboard b) {
  return b << 8;
}
constexpr Bitboard shift_south(Bitboard b) {
  return b >> 8;
}
constexpr Bitboard shift_east(Bitboard b) {
  return (b & ~file_bb(7)) << 1;
}
constexpr Bitboard shift_west(Bitboard b) {
  return (b & ~kFileA) >> 1;
}
constexpr Bitboard shift_forward(Color c, Bitboard b) {
  return c == Color::White ? shift_north(b) : shift_south(b);
}

// "e4" for square 28.
std::string square_name(Square s);
// The square of a two-character name such as "e4", or nothing.
std::optional<Square> parse_square(std::string_view text);

// Upper-case letter of a piece kind (P, N, B, R, Q, K).
char piece_letter(PieceKind kind);
// The piece of an upper-case letter (P, N, B, R, Q, K), or nothing.
std::optional<PieceKind> piece_kind_from_letter(char upper);

}  // namespace vantorelle
