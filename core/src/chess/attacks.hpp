// Attack sets of every piece kind.
//
// Leaper attacks, rays, the between/line tables and the rook's rank and file tables are computed
// by the compiler. A rook's attacks are its rank's and its file's, each looked up by the occupancy
// of that line's six inner squares: 4.5 KB of tables where rook magics need 800 KB, all of it
// touched. Bishops use magic bitboards whose tables are filled once, on first use, from magics
// written down in attacks.cpp.
#pragma once

#include <array>
#include <cstdint>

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

// kRankAttacks[file][inner]: the attacks along the first rank of a rook on `file`, `inner` being
// the occupancy of b1..g1 (bit 0 for b1).
extern const std::array<std::array<std::uint8_t, 64>, 8> kRankAttacks;
// Gathers the a-file's squares by a multiplication into the top six bits, as an index.
inline constexpr Bitboard kFileGather = 0x0004081020408000ULL;
// kFileAttacks[rank][index]: the attacks along the a-file of a rook on `rank`, for the a-file
// occupancies whose product with kFileGather has `index` in its top six bits.
extern const std::array<std::array<Bitboard, 64>, 8> kFileAttacks;

// One square's magic lookup: attacks = table[((occupied & mask) * magic) >> shift].
struct Magic {
  Bitboard mask = 0;
  Bitboard magic = 0;
  const Bitboard* table = nullptr;
  unsigned shift = 0;

  std::size_t index(Bitboard occupied) const { return ((occupied & mask) * magic) >> shift; }
};

inline constexpr std::size_t kBishopTableSize = 5248;

struct SliderTables {
  std::array<Magic, kSquareCount> bishop;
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
  using attack_detail::kFileAttacks, attack_detail::kFileGather, attack_detail::kRankAttacks;
  const int file = square_file(s);
  const int rank = square_rank(s);
  const Bitboard along_rank = Bitboard{kRankAttacks[file][(occupied >> (8 * rank + 1)) & 63]}
                              << (8 * rank);
  const Bitboard file_index = ((kFileA & (occupied >> file)) * kFileGather) >> 58;
  return along_rank | (kFileAttacks[rank][file_index] << file);
}
inline Bitboard bishop_attacks(Square s, Bitboard occupied) {
  const attack_detail::Magic& m = attack_detail::slider_tables().bishop[s];
  return m.table[m.index(occupied)];
}

}  // namespace vantorelle
