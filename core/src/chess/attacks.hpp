// Attack sets of every piece kind.
//
// Leaper attacks, rays and the between/line tables are computed by the compiler. Sliding attacks
// use magic bitboards whose tables are filled once, on first use: bishop magics are searched for
// with a fixed seed, rook magics are checked from the numbers that search found (a search of its
// own would take about 0.2 s at the tables' smallest size).
#pragma once

#include <array>

#include "chess/bitboard.hpp"

namespace vantorelle {

namespace attack_detail {

using SquareTable = std::array<Bitboard, kSquareCount>;
using PairTable = std::array<SquareTable, kSquareCount>;

// Defined (constant-initialised) in attacks.cpp.
extern const SquareTable kKnight;
extern const SquareTable kKing;
extern const SquareTable kRookRays;
extern const SquareTable kBishopRays;
extern const std::array<SquareTable, 2> kPawn;
// between[a][b]: the squares strictly between a and b when they share a line, else empty.
// line[a][b]: the whole line through a and b (edge to edge) when they share one, else empty.
extern const PairTable kBetween;
extern const PairTable kLine;

// One square's magic lookup: attacks = table[((occupied & mask) * magic) >> shift].
struct Magic {
  Bitboard mask = 0;
  Bitboard magic = 0;
  const Bitboard* table = nullptr;
  unsigned shift = 0;

  std::size_t index(Bitboard occupied) const { return ((occupied & mask) * magic) >> shift; }
};

inline constexpr std::size_t kRookTableSize = 102400;
inline constexpr std::size_t kBishopTableSize = 5248;

struct SliderTables {
  std::array<Magic, kSquareCount> rook;
  std::array<Magic, kSquareCount> bishop;
  std::array<Bitboard, kRookTableSize> rook_table;
  std::array<Bitboard, kBishopTableSize> bishop_table;
};

// The tables, built on the first call (thread-safe).
const SliderTables& built_slider_tables();

// Keeps the first-use guard inline: one predictable branch per lookup instead of a call.
inline const SliderTables& slider_tables() {
  static const SliderTables& tables = built_slider_tables();
  return tables;
}

}  // namespace attack_detail

inline Bitboard knight_attacks(Square s) {
  return attack_detail::kKnight[s];
}
inline Bitboard king_attacks(Square s) {
  return attack_detail::kKing[s];
}
inline Bitboard pawn_attacks(Color c, Square s) {
  return attack_detail::kPawn[color_index(c)][s];
}
// Rook and bishop moves on an empty board (used to find pinning pieces).
inline Bitboard rook_rays(Square s) {
  return attack_detail::kRookRays[s];
}
inline Bitboard bishop_rays(Square s) {
  return attack_detail::kBishopRays[s];
}
inline Bitboard between_bb(Square a, Square b) {
  return attack_detail::kBetween[a][b];
}
inline Bitboard line_bb(Square a, Square b) {
  return attack_detail::kLine[a][b];
}

inline Bitboard rook_attacks(Square s, Bitboard occupied) {
  const attack_detail::Magic& m = attack_detail::slider_tables().rook[s];
  return m.table[m.index(occupied)];
}
inline Bitboard bishop_attacks(Square s, Bitboard occupied) {
  const attack_detail::Magic& m = attack_detail::slider_tables().bishop[s];
  return m.table[m.index(occupied)];
}

}  // namespace vantorelle
