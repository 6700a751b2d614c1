// Deeper perft runs than the quick tests' depth four of every Chess960 position. The slow run
// (suites named Slow...) takes a quarter of the positions at depth five and four at depth six; the
// sweep (suites named Sweep..., run on demand) the rest, which takes minutes.
#include <gtest/gtest.h>

#include "chess/chess_game.hpp"
#include "perft_fixture.hpp"

namespace vantorelle {
namespace {

constexpr int kSlices = 16;

const std::vector<PerftCase>& chess960_cases() {
  static const auto cases = read_perft_file(shared_perft_file("chess960.perft"));
  return cases;
}

std::uint64_t expected_nodes(const PerftCase& c, int depth) {
  for (const auto& [d, nodes] : c.counts) {
    if (d == depth) return nodes;
  }
  return 0;
}

void expect_depth(const PerftCase& c, int depth) {
  const auto game = game_from_fen(c.fen, VariantKind::Chess960);
  ASSERT_TRUE(game) << c.id;
  EXPECT_EQ(perft(game->board(), depth), expected_nodes(c, depth)) << c.id << " " << c.fen;
}

// A slice is every sixteenth position from its first; its depth-six sample is one position.
void expect_slice_at_depth_five(int slice) {
  ASSERT_EQ(chess960_cases().size(), 960u);
  for (std::size_t i = slice; i < 960; i += kSlices) expect_depth(chess960_cases()[i], 5);
}

// Depth 6 of every 60th position (16 of them), one per slice.
void expect_slice_sample_at_depth_six(int slice) {
  ASSERT_EQ(chess960_cases().size(), 960u);
  expect_depth(chess960_cases()[slice * 60], 6);
}

class SlowChess960Perft : public testing::TestWithParam<int> {};

TEST_P(SlowChess960Perft, AllPositionsAtDepthFive) { expect_slice_at_depth_five(GetParam()); }

TEST_P(SlowChess960Perft, SampleAtDepthSix) { expect_slice_sample_at_depth_six(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Slices, SlowChess960Perft, testing::Values(0, 4, 8, 12));

class SweepChess960Perft : public testing::TestWithParam<int> {};

TEST_P(SweepChess960Perft, AllPositionsAtDepthFive) { expect_slice_at_depth_five(GetParam()); }

TEST_P(SweepChess960Perft, SampleAtDepthSix) { expect_slice_sample_at_depth_six(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Slices, SweepChess960Perft,
                         testing::Values(1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15));

TEST(SlowPerft, StartPositionDepthSix) {
  EXPECT_EQ(perft(game_from_startpos().board(), 6), 119060324u);
}

}  // namespace
}  // namespace vantorelle
