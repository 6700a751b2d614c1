#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>

#include "chess/chess_game.hpp"
#include "game_test_support.hpp"

namespace vantorelle {
namespace {

TEST(VariantStart, BackRanksByNumber) {
  EXPECT_EQ(chess960_back_rank(518), "RNBQKBNR");
  EXPECT_EQ(chess960_back_rank(0), "BBQNNRKR");
  EXPECT_EQ(chess960_back_rank(959), "RKRNNQBB");
  EXPECT_EQ(chess960_back_rank(1478), "RNBQKBNR");
  EXPECT_EQ(castling_letters_white("RKRNNQBB"), "CA");
  EXPECT_EQ(castling_letters_black("RNBQKBNR"), "ha");
  EXPECT_EQ(lowercase_back_rank("RKRNNQBB"), "rkrnnqbb");
}

TEST(VariantStart, StartFens) {
  EXPECT_EQ(dfrc_start_fen(518, 518), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1");
  EXPECT_EQ(dfrc_start_fen(0, 959), "rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFca - 0 1");
}

// Every back rank is a Chess960 rank (bishops on both colours, king between the rooks), all 960
// differ, and each start FEN reads back as a Chess960 game that can castle both ways in time and
// is written back unchanged.
TEST(VariantStart, AllNumbersGivePlayableDistinctPositions) {
  std::set<std::string> ranks;
  for (std::uint32_t n = 0; n < 960; ++n) {
    const std::string rank = chess960_back_rank(n);
    ranks.insert(rank);
    const auto bishop = rank.find('B');
    EXPECT_NE(bishop % 2, rank.rfind('B') % 2) << n;
    const auto king = rank.find('K');
    EXPECT_TRUE(rank.find('R') < king && king < rank.rfind('R')) << n;
    const std::string fen = dfrc_start_fen(n, n);
    const auto game = game_from_fen(fen, VariantKind::Chess960);
    ASSERT_TRUE(game) << fen;
    // Castling letters king side first, as every Chess960 FEN we write has them.
    EXPECT_EQ(position_fen(*game), fen);
    EXPECT_EQ(game->board().castling_rooks(), game->board().pieces(PieceKind::Rook)) << fen;
    EXPECT_EQ(legal_moves(*game).size(), perft(game->board(), 1));
  }
  EXPECT_EQ(ranks.size(), 960u);
}

TEST(VariantStart, DfrcPairPlaysAsChess960) {
  // White BBQNNRKR against Black rkrnnqbb; node count from Stockfish with UCI_Chess960.
  ChessGame game = fen_game(dfrc_start_fen(0, 959), VariantKind::Dfrc);
  EXPECT_EQ(game.variant(), VariantKind::Chess960) << "DFRC games follow Chess960 rules";
  EXPECT_EQ(perft(game.board(), 5), 5023155u);
  // White's king castles short without moving: the h1 rook jumps to f1.
  play_all(game, {"f4", "c6", "Rf2", "Rc7"});
  EXPECT_EQ(apply_move_text(game, "g1h1").value_or(""), "O-O");
  EXPECT_EQ(position_fen(game), "rk1nnqbb/pprppppp/2p5/8/5P2/8/PPPPPRPP/BBQNNRK1 b a - 3 3");
  EXPECT_EQ(game.moves().back(), "g1h1");
}

}  // namespace
}  // namespace vantorelle
