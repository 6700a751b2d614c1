// Random games, checked move by move for agreement between the texts the game writes and reads:
// every legal move's SAN and UCI text read back as that move, and every position's FEN reads
// back as the same position.
#include <gtest/gtest.h>

#include "chess/chess_game.hpp"
#include "chess/san.hpp"
#include "util/rng.hpp"

namespace vantorelle {
namespace {

void check_position(const ChessGame& game) {
  const std::string fen = position_fen(game);
  const auto reread = game_from_fen(fen, game.variant());
  ASSERT_TRUE(reread) << fen;
  EXPECT_TRUE(same_for_repetition(reread->board(), game.board())) << fen;
  EXPECT_EQ(position_fen(*reread), fen);
  for (const Move m : legal_moves(game)) {
    const std::string san = move_to_san(game, m);
    EXPECT_EQ(parse_san(game.board(), san), m) << fen << " " << san;
    const std::string uci = move_to_uci(game, m);
    EXPECT_EQ(parse_uci_move(game, uci).value_or(Move::normal(0, 0)), m) << fen << " " << uci;
  }
}

void play_random_game(ChessGame game, Rng& rng) {
  for (int ply = 0; ply < 300 && game_status(game) == GameStatus::Ongoing; ++ply) {
    check_position(game);
    if (testing::Test::HasFailure()) return;
    const MoveList moves = legal_moves(game);
    play_move(game, moves[rng.below(moves.size())]);
  }
}

TEST(RoundTrip, RandomStandardGames) {
  Rng rng(2024);
  for (int i = 0; i < 60; ++i) play_random_game(game_from_startpos(), rng);
}

TEST(RoundTrip, RandomDfrcGames) {
  Rng rng(960);
  for (int i = 0; i < 60; ++i) {
    const auto white = static_cast<std::uint32_t>(rng.below(960));
    const auto black = static_cast<std::uint32_t>(rng.below(960));
    play_random_game(*game_from_fen(dfrc_start_fen(white, black), VariantKind::Dfrc), rng);
  }
}

}  // namespace
}  // namespace vantorelle
