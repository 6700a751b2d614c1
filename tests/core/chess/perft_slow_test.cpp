// Deeper perft runs: a minute or two in all, labelled slow (test suites named Slow...).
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

class SlowChess960Perft : public testing::TestWithParam<int> {};

TEST_P(SlowChess960Perft, AllPositionsAtDepthFive) {
  ASSERT_EQ(chess960_cases().size(), 960u);
  for (std::size_t i = GetParam(); i < 960; i += kSlices) expect_depth(chess960_cases()[i], 5);
}

// Depth 6 of every 60th position (16 of them), one per slice.
TEST_P(SlowChess960Perft, SampleAtDepthSix) {
  ASSERT_EQ(chess960_cases().size(), 960u);
  expect_depth(chess960_cases()[GetParam() * 60], 6);
}

INSTANTIATE_TEST_SUITE_P(Slices, SlowChess960Perft, testing::Range(0, kSlices));

TEST(SlowPerft, StartPositionDepthSix) {
  EXPECT_EQ(perft(game_from_startpos().board(), 6), 119060324u);
}

}  // namespace
}  // namespace vantorelle
