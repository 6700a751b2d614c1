#include "chess/attacks.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace vantorelle {
namespace {

// A slider's attacks found the slow way: walk each direction until the first occupied square.
Bitboard walk(Square from, Bitboard occupied, const int (&dirs)[4][2]) {
  Bitboard attacks = 0;
  for (const auto& dir : dirs) {
    for (int f = square_file(from) + dir[0], r = square_rank(from) + dir[1];
         f >= 0 && f < 8 && r >= 0 && r < 8; f += dir[0], r += dir[1]) {
      attacks |= square_bb(square_at(f, r));
      if (occupied & square_bb(square_at(f, r))) break;
    }
  }
  return attacks;
}

constexpr int kRookDirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
constexpr int kBishopDirs[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};

// Sparse, dense and in-between boards, the slider's own square occupied or not, from a fixed
// seed; plus the empty and the full board.
TEST(SliderAttacks, MatchAWalkOnEverySquareForManyOccupancies) {
  std::uint64_t state = 0x2545F4914F6CDD1DULL;
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int s = 0; s < kSquareCount; ++s) {
    const Square from = static_cast<Square>(s);
    for (int i = 0; i < 3000; ++i) {
      Bitboard occupied = i == 0 ? 0 : i == 1 ? ~Bitboard{0} : next();
      if (i % 3 == 0) occupied &= next();
      if (i % 3 == 1) occupied |= next();
      if (i % 2 == 0) occupied |= square_bb(from);
      ASSERT_EQ(rook_attacks(from, occupied), walk(from, occupied, kRookDirs))
          << "square " << s << " occupied " << std::hex << occupied;
      ASSERT_EQ(bishop_attacks(from, occupied), walk(from, occupied, kBishopDirs))
          << "square " << s << " occupied " << std::hex << occupied;
    }
  }
}

}  // namespace
}  // namespace vantorelle
