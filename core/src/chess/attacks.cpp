#include "chess/attacks.hpp"

#include <cstddef>

namespace vantorelle::attack_detail {

namespace {

constexpr Bitboard step_attacks(Square s, const int (*steps)[2], int count) {
  Bitboard b = 0;
  for (int i = 0; i < count; ++i) {
    const int f = square_file(s) + steps[i][0];
    const int r = square_rank(s) + steps[i][1];
    if (f >= 0 && f < 8 && r >= 0 && r < 8) b |= square_bb(square_at(f, r));
  }
  return b;
}

// Attacks of a slider from s along four directions, each stopping at the first occupied square.
constexpr Bitboard ray_attacks(Square s, Bitboard occupied, const int (*dirs)[2]) {
  Bitboard b = 0;
  for (int i = 0; i < 4; ++i) {
    int f = square_file(s) + dirs[i][0];
    int r = square_rank(s) + dirs[i][1];
    while (f >= 0 && f < 8 && r >= 0 && r < 8) {
      const Bitboard bit = square_bb(square_at(f, r));
      b |= bit;
      if (occupied & bit) break;
      f += dirs[i][0];
      r += dirs[i][1];
    }
  }
  return b;
}

constexpr int kKnightSteps[8][2] = {{1, 2},   {2, 1},   {2, -1}, {1, -2},
                                    {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
constexpr int kKingSteps[8][2] = {{1, 0},  {1, 1},   {0, 1},  {-1, 1},
                                  {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
constexpr int kWhitePawnSteps[2][2] = {{-1, 1}, {1, 1}};
constexpr int kBlackPawnSteps[2][2] = {{-1, -1}, {1, -1}};
constexpr int kRookDirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
constexpr int kBishopDirs[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};

template <typename F>
constexpr SquareTable build_square_table(F f) {
  SquareTable t{};
  for (int s = 0; s < kSquareCount; ++s) t[s] = f(static_cast<Square>(s));
  return t;
}

constexpr int kQueenDirs[8][2] = {{1, 0}, {-1, 0}, {0, 1},  {0, -1},
                                  {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};

// Walks each of the eight directions from every square once, so that the tables stay within a
// compiler's default budget for constant evaluation: every square b met on a walk from a gets
// the squares passed before it (between) or the whole line through both (line).
template <bool kWholeLine>
constexpr PairTable build_pair_table() {
  PairTable t{};
  for (int a = 0; a < kSquareCount; ++a) {
    const Square sa = static_cast<Square>(a);
    for (const auto& dir : kQueenDirs) {
      const int df = dir[0];
      const int dr = dir[1];
      Bitboard line = square_bb(sa);
      for (int sign : {1, -1}) {
        for (int f = square_file(sa) + sign * df, r = square_rank(sa) + sign * dr;
             f >= 0 && f < 8 && r >= 0 && r < 8; f += sign * df, r += sign * dr) {
          line |= square_bb(square_at(f, r));
        }
      }
      Bitboard passed = 0;
      for (int f = square_file(sa) + df, r = square_rank(sa) + dr;
           f >= 0 && f < 8 && r >= 0 && r < 8; f += df, r += dr) {
        const Square sb = square_at(f, r);
        t[a][sb] = kWholeLine ? line : passed;
        passed |= square_bb(sb);
      }
    }
  }
  return t;
}

}  // namespace

constinit const SquareTable kKnight =
    build_square_table([](Square s) { return step_attacks(s, kKnightSteps, 8); });
constinit const SquareTable kKing =
    build_square_table([](Square s) { return step_attacks(s, kKingSteps, 8); });
constinit const SquareTable kRookRays =
    build_square_table([](Square s) { return ray_attacks(s, 0, kRookDirs); });
constinit const SquareTable kBishopRays =
    build_square_table([](Square s) { return ray_attacks(s, 0, kBishopDirs); });
constinit const std::array<SquareTable, 2> kPawn = {
    build_square_table([](Square s) { return step_attacks(s, kWhitePawnSteps, 2); }),
    build_square_table([](Square s) { return step_attacks(s, kBlackPawnSteps, 2); }),
};
constinit const PairTable kBetween = build_pair_table<false>();
constinit const PairTable kLine = build_pair_table<true>();

namespace {

constexpr std::array<std::array<std::uint8_t, 64>, 8> build_rank_attacks() {
  std::array<std::array<std::uint8_t, 64>, 8> t{};
  for (int file = 0; file < 8; ++file) {
    for (Bitboard inner = 0; inner < 64; ++inner) {
      t[file][inner] = static_cast<std::uint8_t>(
          ray_attacks(square_at(file, 0), inner << 1, kRookDirs) & rank_bb(0));
    }
  }
  return t;
}

// Goes through every occupancy of the a-file, its ends included, so that an index the gathering
// multiplication gave two occupancies with different attacks stops the compilation.
constexpr std::array<std::array<Bitboard, 64>, 8> build_file_attacks() {
  std::array<std::array<Bitboard, 64>, 8> t{};
  std::array<std::array<bool, 64>, 8> set{};
  for (int rank = 0; rank < 8; ++rank) {
    for (unsigned ranks = 0; ranks < 256; ++ranks) {
      Bitboard occupied = 0;
      for (int r = 0; r < 8; ++r) {
        if (ranks & (1u << r)) occupied |= square_bb(square_at(0, r));
      }
      const Bitboard attacks = ray_attacks(square_at(0, rank), occupied, kRookDirs) & file_bb(0);
      const std::size_t index = (occupied * kFileGather) >> 58;
      if (set[rank][index] && t[rank][index] != attacks) throw "kFileGather mixes up occupancies";
      t[rank][index] = attacks;
      set[rank][index] = true;
    }
  }
  return t;
}

}  // namespace

constinit const std::array<std::array<std::uint8_t, 64>, 8> kRankAttacks = build_rank_attacks();
constinit const std::array<std::array<Bitboard, 64>, 8> kFileAttacks = build_file_attacks();

namespace {

// The squares whose occupancy matters for a slider on s: its rays without the board's edge.
constexpr Bitboard relevant_mask(Square s, const int (*dirs)[2]) {
  const Bitboard edges = ((rank_bb(0) | rank_bb(7)) & ~rank_bb(square_rank(s))) |
                         ((file_bb(0) | file_bb(7)) & ~file_bb(square_file(s)));
  return ray_attacks(s, 0, dirs) & ~edges;
}

// One magic per square, found by a search from a fixed seed and written down, so that no run
// spends its start-up looking for them again. The compiler checks below that each one gives every
// occupancy of its square's mask a slot of its own, or one shared only with the same attacks.
constexpr std::array<Bitboard, kSquareCount> kBishopMagics = {
    0x10102002004a1420ULL, 0x8020040400584008ULL, 0x10510800811201c8ULL, 0x5204042080000088ULL,
    0x2204106880000002ULL, 0x1401042004000000ULL, 0x0400880410042004ULL, 0x0028208200a02020ULL,
    0x1500241990010e00ULL, 0x8001200182020a40ULL, 0x40004101030b0000ULL, 0x8002041042000100ULL,
    0x4010011041020038ULL, 0x0000010421044000ULL, 0x1500210808020a00ULL, 0x8000088400880520ULL,
    0x0405004010040100ULL, 0x1005823210040108ULL, 0x2708008102040011ULL, 0x4048200404009100ULL,
    0x0018104101400024ULL, 0x0003000601190101ULL, 0x8004803108491000ULL, 0x8014241200820800ULL,
    0x0006e080100c3040ULL, 0x0501044a11041800ULL, 0x9020300008004045ULL, 0x0894080000220040ULL,
    0x1001010083104000ULL, 0x5004030040900080ULL, 0x000400422c012400ULL, 0x0002128698404812ULL,
    0x1010108404900440ULL, 0x0928021182084100ULL, 0x2006080409020024ULL, 0x1010202020180080ULL,
    0xa010008200202200ULL, 0x2098015100019004ULL, 0x0002041440810811ULL, 0x802a02020000b098ULL,
    0x0009015090004060ULL, 0x4000821082081001ULL, 0x0100210040420800ULL, 0x0800004010488a00ULL,
    0x2000081104004040ULL, 0x4c8e029015000082ULL, 0x0420340322224842ULL, 0x1298260043400210ULL,
    0x0000822802400008ULL, 0x00008a0101600000ULL, 0x3040003412080021ULL, 0x3040290220884800ULL,
    0x4a1500401041004aULL, 0x8010200282020781ULL, 0x0020203142209091ULL, 0x0070300600902110ULL,
    0x0040808800b62048ULL, 0x0000810400c44420ULL, 0x00080400440c0441ULL, 0x8340080020840411ULL,
    0x0000000104208200ULL, 0x0000800810d00080ULL, 0x0400530411080200ULL, 0x4040702400932244ULL,
};

// A bishop's relevant squares are never more than nine.
constexpr int kMaxBishopBits = 9;

// Fills the magics and, through them, the slices of `table` (which must be large enough), each
// slice just as large as its square's occupancies need; returns how much of `table` was used, or
// -1 when a magic gives two occupancies with different attacks one slot.
constexpr std::ptrdiff_t fill_bishop_tables(std::array<Magic, kSquareCount>& magics,
                                            Bitboard* table) {
  Bitboard* next_slice = table;
  for (int s = 0; s < kSquareCount; ++s) {
    const Square sq = static_cast<Square>(s);
    Magic& m = magics[s];
    m.mask = relevant_mask(sq, kBishopDirs);
    m.magic = kBishopMagics[s];
    const int bits = count_squares(m.mask);
    m.shift = static_cast<unsigned>(64 - bits);
    m.table = next_slice;
    const std::size_t size = std::size_t{1} << bits;
    std::array<bool, std::size_t{1} << kMaxBishopBits> filled{};
    // Enumerate every subset of the mask (carry-rippler).
    Bitboard subset = 0;
    for (std::size_t i = 0; i < size; ++i) {
      const Bitboard attacks = ray_attacks(sq, subset, kBishopDirs);
      const std::size_t idx = ((subset & m.mask) * m.magic) >> m.shift;
      if (filled[idx] && next_slice[idx] != attacks) return -1;
      next_slice[idx] = attacks;
      filled[idx] = true;
      subset = (subset - m.mask) & m.mask;
    }
    next_slice += size;
  }
  return next_slice - table;
}

constexpr bool bishop_magics_fit() {
  std::array<Magic, kSquareCount> magics{};
  std::array<Bitboard, kBishopTableSize> table{};
  return fill_bishop_tables(magics, table.data()) == static_cast<std::ptrdiff_t>(kBishopTableSize);
}
static_assert(bishop_magics_fit(), "a bishop magic mixes up occupancies");

}  // namespace

const SliderTables& built_slider_tables() {
  static const SliderTables* const tables = [] {
    static SliderTables storage;
    fill_bishop_tables(storage.bishop, storage.bishop_table.data());
    return &storage;
  }();
  return *tables;
}

}  // namespace vantorelle::attack_detail
