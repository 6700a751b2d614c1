#include "chess/attacks.hpp"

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

// Finds a magic for every square and fills its slice of table (which must be large enough), each
// slice just as large as its occupancies need.
void build_magics(std::array<Magic, kSquareCount>& magics, Bitboard* table, const int (*dirs)[2]) {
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
    for (bool found = false; !found;) {
      do {
        m.magic = random.sparse();
      } while (count_squares((m.mask * m.magic) >> 56) < 6);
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
    build_magics(storage.bishop, storage.bishop_table.data(), kBishopDirs);
    return &storage;
  }();
  return *tables;
}

}  // namespace vantorelle::attack_detail
