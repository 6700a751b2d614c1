#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <set>
#include <string>

#include "chess/chess_game.hpp"
#include "perft_fixture.hpp"

namespace vantorelle {
namespace {

// Positions whose castling field is X-FEN for Chess960: standard chess cannot honour it.
const std::set<std::string> kChess960Ids = {"xfen-00", "xfen-01", "xfen-02",
                                            "xfen-03", "xfen-04", "asymmetrical-and-king-on-h"};

void expect_counts(const PerftCase& c, VariantKind variant, int max_depth) {
  const auto game = game_from_fen(c.fen, variant);
  ASSERT_TRUE(game) << c.id << ": " << game.error().display();
  for (const auto& [depth, nodes] : c.counts) {
    if (depth > max_depth) continue;
    EXPECT_EQ(perft(game->board(), depth), nodes) << c.id << " " << c.fen << " depth " << depth;
  }
}

TEST(Perft, TrickyPositionsAtEveryDepth) {
  const auto cases = read_perft_file(shared_perft_file("tricky.perft"));
  ASSERT_EQ(cases.size(), 19u);
  for (const auto& c : cases) {
    expect_counts(c, kChess960Ids.contains(c.id) ? VariantKind::Chess960 : VariantKind::Standard,
                  99);
  }
}

TEST(Perft, StartPosition) {
  const ChessGame game = game_from_startpos();
  const std::array<std::uint64_t, 6> expected = {1, 20, 400, 8902, 197281, 4865609};
  for (int depth = 0; depth < 6; ++depth) EXPECT_EQ(perft(game.board(), depth), expected[depth]);
}

// Positions whose fault shows at a handful of nodes, counted by Stockfish: elsewhere only a single
// node of the deep Chess960 runs reaches them.
TEST(Perft, SmallPositionsWithRareRules) {
  struct Case {
    const char* fen;
    std::array<std::uint64_t, 4> nodes;  // depths 1 to 4
  };
  const Case cases[] = {
      // The f5 pawn is pinned on the f-file: only the d5 pawn may take en passant.
      {"k4r2/8/8/3PpP2/8/8/8/5K2 w - e6 0 1", {8, 102, 772, 11390}},
      {"5k2/8/8/8/3pPp2/8/8/K4R2 b - e3 0 1", {8, 102, 772, 11390}},  // the same for Black
  };
  for (const Case& c : cases) {
    const auto game = game_from_fen(c.fen, VariantKind::Standard);
    ASSERT_TRUE(game) << c.fen << ": " << game.error().display();
    for (int depth = 1; depth <= 4; ++depth) {
      EXPECT_EQ(perft(game->board(), depth), c.nodes[depth - 1]) << c.fen << " depth " << depth;
    }
  }
}

// The 960 Chess960 positions in eight slices, so that the test runner can spread them.
class Chess960Perft : public testing::TestWithParam<int> {};
constexpr int kChess960Slices = 8;

TEST_P(Chess960Perft, AllPositionsToDepthFour) {
  static const auto cases = read_perft_file(shared_perft_file("chess960.perft"));
  ASSERT_EQ(cases.size(), 960u);
  for (std::size_t i = GetParam(); i < cases.size(); i += kChess960Slices) {
    expect_counts(cases[i], VariantKind::Chess960, 4);
  }
}

INSTANTIATE_TEST_SUITE_P(Slices, Chess960Perft, testing::Range(0, kChess960Slices));

std::string run_perft_tool(const std::string& fen, const std::string& depth) {
  const std::string command =
      std::string(VANTORELLE_TOOL_PERFT) + " '" + fen + "' " + depth + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[256];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  if (pipe) pclose(pipe);
  return out;
}

TEST(PerftTool, ReadsShredderAndXfenCastling) {
  // The same Chess960 position in both castling notations.
  EXPECT_EQ(run_perft_tool("r1k1r2q/p1ppp1pp/8/8/8/8/P1PPP1PP/R1K1R2Q w KQkq -", "3"), "12333\n");
  EXPECT_EQ(run_perft_tool("r1k1r2q/p1ppp1pp/8/8/8/8/P1PPP1PP/R1K1R2Q w EAea -", "3"), "12333\n");
  EXPECT_EQ(run_perft_tool("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "4"),
            "197281\n");
  EXPECT_EQ(run_perft_tool("8/8/8/8 w - -", "1"), "perft: chess error: bad FEN '8/8/8/8 w - -'\n");
}

}  // namespace
}  // namespace vantorelle
