#include "chess/attacks.hpp"

#include <span>
#include <vector>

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

// The squares whose occupancy matters for a slider on s: its rays without the board's edge.
Bitboard relevant_mask(Square s, const int (*dirs)[2]) {
  const Bitboard edges = ((rank_bb(0) | rank_bb(7)) & ~rank_bb(square_rank(s))) |
                         ((file_bb(0) | file_bb(7)) & ~file_bb(square_file(s)));
  return ray_attacks(s, 0, dirs) & ~edges;
}

// A small xorshift generator for the magic search only; its fixed seed makes the search, and so
// the start-up time, the same on every run.
class MagicSearchRandom {
 public:
  Bitboard sparse() { return next() & next() & next(); }

 private:
  Bitboard next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 2685821657736338717ULL;
  }
  Bitboard state_ = 0x9e3779b97f4a7c15ULL;
};

// Rook magics that a search from MagicSearchRandom's seed finds for slices of exactly the size
// the occupancies need. Searching for them takes about 0.2 s, fifteen times as long as for slices
// twice that size, which would double the rook table; so the search starts from these and only
// goes on where one fails to check out.
constexpr std::array<Bitboard, kSquareCount> kRookMagicHints = {
    0x1080004008801020ULL, 0x0840092002C03000ULL, 0x1900200010400900ULL, 0x0880100008000480ULL,
    0x4200100420080200ULL, 0x8100020100080400ULL, 0x0200040110886200ULL, 0x0200008040220411ULL,
    0x0404800084400220ULL, 0x0000401000402000ULL, 0x0086001081220440ULL, 0x0408800800100280ULL,
    0x000A001201040820ULL, 0x8848800200840080ULL, 0x4001000100040200ULL, 0x0442000102105084ULL,
    0x9080010020804100ULL, 0x0040404000201009ULL, 0x0000808010002009ULL, 0x2200090021D00100ULL,
    0x0008008008040080ULL, 0x0004004002010040ULL, 0x0011040008015042ULL, 0x00000A0001768104ULL,
    0x0000800080204009ULL, 0x2010004140002001ULL, 0x9800200280100080ULL, 0x1000100080080080ULL,
    0x0442000A00049020ULL, 0x2100040080020080ULL, 0x0800120400900148ULL, 0x0010040A00128541ULL,
    0x2800804000800030ULL, 0x1010002000400041ULL, 0x4000200011004100ULL, 0x0610008410800800ULL,
    0x0400802402800800ULL, 0xC100020080800400ULL, 0x0002000802000401ULL, 0x0182085882000401ULL,
    0x0220204000808000ULL, 0x2860100040024022ULL, 0x0001002004110040ULL, 0x99101042000A0020ULL,
    0x0004080004008080ULL, 0x0010040002008080ULL, 0x2012004881020004ULL, 0x8300842444820011ULL,
    0x0088403882010200ULL, 0x0820400080210100ULL, 0x0110910040A00300ULL, 0x0801100280080480ULL,
    0x0242009008200600ULL, 0x1002000489500200ULL, 0x0040800200010080ULL, 0x0091800041000080ULL,
    0x0000209300488001ULL, 0x04C1002414824001ULL, 0x020020000B001041ULL, 0x7000100004200901ULL,
    0x8002002004100802ULL, 0x30010002084C0007ULL, 0x0888221800813004ULL, 0x4000002840840112ULL,
};

// Finds a magic for every square, trying its hint first when there is one, and fills its slice of
// table (which must be large enough), each slice just as large as its occupancies need.
void build_magics(std::array<Magic, kSquareCount>& magics, Bitboard* table, const int (*dirs)[2],
                  std::span<const Bitboard> hints) {
  MagicSearchRandom random;
  std::vector<Bitboard> occupancy(4096);
  std::vector<Bitboard> reference(4096);
  std::vector<int> epoch(4096);
  int attempt = 0;
  Bitboard* next_slice = table;
  for (int s = 0; s < kSquareCount; ++s) {
    const Square sq = static_cast<Square>(s);
    Magic& m = magics[s];
    m.mask = relevant_mask(sq, dirs);
    const int bits = count_squares(m.mask);
    m.shift = static_cast<unsigned>(64 - bits);
    m.table = next_slice;
    const int size = 1 << bits;
    // Enumerate every subset of the mask (carry-rippler).
    Bitboard subset = 0;
    for (int i = 0; i < size; ++i) {
      occupancy[i] = subset;
      reference[i] = ray_attacks(sq, subset, dirs);
      subset = (subset - m.mask) & m.mask;
    }
    bool hinted = !hints.empty();
    for (bool found = false; !found;) {
      if (hinted) {
        m.magic = hints[static_cast<std::size_t>(s)];
        hinted = false;
      } else {
        do {
          m.magic = random.sparse();
        } while (count_squares((m.mask * m.magic) >> 56) < 6);
      }
      ++attempt;
      found = true;
      for (int i = 0; i < size && found; ++i) {
        const std::size_t idx = m.index(occupancy[i]);
        if (epoch[idx] < attempt) {
          epoch[idx] = attempt;
          next_slice[idx] = reference[i];
        } else if (next_slice[idx] != reference[i]) {
          found = false;
        }
      }
    }
    next_slice += std::size_t{1} << bits;
  }
}

}  // namespace

const SliderTables& built_slider_tables() {
  static const SliderTables* const tables = [] {
    static SliderTables storage;
    build_magics(storage.rook, storage.rook_table.data(), kRookDirs, kRookMagicHints);
    build_magics(storage.bishop, storage.bishop_table.data(), kBishopDirs, {});
    return &storage;
  }();
  return *tables;
}

}  // namespace vantorelle::attack_detail
