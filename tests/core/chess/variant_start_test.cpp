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
  EXPECT_EQ(castling_letters_white("RKRNNQBB"), "AC");
  EXPECT_EQ(castling_letters_black("RNBQKBNR"), "ah");
  EXPECT_EQ(lowercase_back_rank("RKRNNQBB"), "rkrnnqbb");
}

TEST(VariantStart, StartFens) {
  EXPECT_EQ(dfrc_start_fen(518, 518), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w AHah - 0 1");
  EXPECT_EQ(dfrc_start_fen(0, 959), "rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w FHac - 0 1");
}

// Every back rank is a Chess960 rank (bishops on both colours, king between the rooks), all 960
// differ, and each start FEN reads back as a Chess960 game that can castle both ways in time.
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
    const auto game = game_from_fen(fen, true);
    ASSERT_TRUE(game) << fen;
    EXPECT_EQ(position_fen(*game).substr(0, 43), fen.substr(0, 43));
    EXPECT_EQ(game->board().castling_rooks(), game->board().pieces(PieceKind::Rook)) << fen;
    EXPECT_EQ(legal_moves(*game).size(), perft(game->board(), 1));
  }
  EXPECT_EQ(ranks.size(), 960u);
}

TEST(VariantStart, DfrcPairPlaysAsChess960) {
  // White BBQNNRKR against Black rkrnnqbb; node count from Stockfish with UCI_Chess960.
  ChessGame game = fen_game(dfrc_start_fen(0, 959), true);
  EXPECT_EQ(perft(game.board(), 5), 5023155u);
  // White's king castles short without moving: the h1 rook jumps to f1.
  play_all(game, {"f4", "c6", "Rf2", "Rc7"});
  EXPECT_EQ(apply_move_text(game, "g1h1").value_or(""), "O-O");
  EXPECT_EQ(position_fen(game), "rk1nnqbb/pprppppp/2p5/8/5P2/8/PPPPPRPP/BBQNNRK1 b a - 3 3");
  EXPECT_EQ(game.moves().back(), "g1h1");
}

TEST(VariantStart, Openings) {
  const Opening opening = variant_start_opening(1478, 1478, 7, "chess960");
  EXPECT_EQ(opening.label, "chess960:1478/1478");
  EXPECT_EQ(opening.fen, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w AHah - 0 1");
  EXPECT_EQ(opening.setup_fen, opening.fen);
  EXPECT_FALSE(opening.san_line);
  EXPECT_EQ(opening.index, 7u);
  EXPECT_TRUE(opening.moves.empty());
  EXPECT_TRUE(opening.chess960);

  const std::vector<std::uint32_t> numbers = {959, 0, 518};
  const auto openings = chess960_openings(numbers, 4);
  ASSERT_EQ(openings.size(), 3u);
  EXPECT_EQ(openings[0].label, "chess960:959/959");
  EXPECT_EQ(openings[1].fen, dfrc_start_fen(0, 0));
  EXPECT_EQ(openings[2].index, 6u);
}

TEST(VariantStart, RandomDfrcOpeningsFollowTheSeed) {
  Rng rng(42 ^ 0xd96);
  const auto openings = random_dfrc_openings(rng, 0, 960);
  ASSERT_EQ(openings.size(), 960u);
  // White's number is drawn before Black's.
  EXPECT_EQ(openings[0].label, "dfrc:245/303");
  EXPECT_EQ(openings[1].label, "dfrc:19/401");
  EXPECT_EQ(openings[2].label, "dfrc:403/775");
  EXPECT_EQ(openings[959].index, 959u);
  Rng same(42 ^ 0xd96);
  EXPECT_EQ(random_dfrc_openings(same, 0, 960), openings);
  Rng other(43 ^ 0xd96);
  EXPECT_NE(random_dfrc_openings(other, 0, 960), openings);
  Rng offset(42 ^ 0xd96);
  const auto tail = random_dfrc_openings(offset, 10, 12);
  ASSERT_EQ(tail.size(), 2u);
  EXPECT_EQ(tail[0].index, 10u);
  EXPECT_EQ(tail[0].label, "dfrc:245/303");
}

TEST(VariantStart, ShuffledChess960PlanVisitsEveryNumberOnce) {
  std::vector<std::uint32_t> numbers(960);
  std::iota(numbers.begin(), numbers.end(), 0u);
  Rng rng(42 ^ 0x960);
  rng.shuffle(std::span(numbers));
  const auto openings = chess960_openings(numbers, 0);
  std::set<std::string> labels;
  for (const auto& o : openings) labels.insert(o.label);
  EXPECT_EQ(labels.size(), 960u);
  EXPECT_EQ(openings[959].index, 959u);
}

}  // namespace
}  // namespace vantorelle
