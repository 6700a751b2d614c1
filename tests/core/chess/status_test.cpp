#include <gtest/gtest.h>

#include "chess/chess_game.hpp"
#include "game_test_support.hpp"

namespace vantorelle {
namespace {

TEST(GameStatus, OfPositions) {
  struct Case {
    const char* fen;
    GameStatus status;
  };
  const Case cases[] = {
      {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", GameStatus::Checkmate},
      // Stalemate comes before insufficient material, and mate before the 75-move rule.
      {"k7/2K5/2N5/8/8/8/8/8 b - - 0 1", GameStatus::Stalemate},
      {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 150 80", GameStatus::Checkmate},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", GameStatus::InsufficientMaterial},
      {"4k3/8/8/8/8/8/8/4KN2 w - - 0 1", GameStatus::InsufficientMaterial},
      {"4kb2/8/8/8/8/8/8/2B1K3 w - - 0 1", GameStatus::InsufficientMaterial},
      {"4k3/8/8/8/8/B7/8/2B1K3 w - - 0 1", GameStatus::InsufficientMaterial},
      {"4k3/8/8/8/8/8/8/4KN2 w - - 150 1", GameStatus::InsufficientMaterial},
      {"2b1k3/8/8/8/8/8/8/2B1K3 w - - 0 1", GameStatus::Ongoing},
      {"4k3/8/8/8/8/8/8/1NB1K3 w - - 0 1", GameStatus::Ongoing},
      {"4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1", GameStatus::Ongoing},
      {"4kn2/8/8/8/8/8/8/4KN2 w - - 0 1", GameStatus::Ongoing},
      {"4kn2/8/8/8/8/8/8/2B1K3 w - - 0 1", GameStatus::Ongoing},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", GameStatus::Ongoing},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 99 90", GameStatus::Ongoing},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 100 90", GameStatus::FiftyMoveRule},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 150 90", GameStatus::SeventyFiveMoveRule},
  };
  for (const auto& c : cases) EXPECT_EQ(game_status(fen_game(c.fen)), c.status) << c.fen;
}

TEST(GameStatus, MatingMaterialOfOneSide) {
  // A lone knight cannot mate a side that has only king and queens; the queen side can.
  const ChessGame game = fen_game("4kq2/8/8/8/8/8/8/4KN2 w - - 0 1");
  EXPECT_FALSE(has_mating_material(game.board(), Color::White));
  EXPECT_TRUE(has_mating_material(game.board(), Color::Black));
  EXPECT_EQ(game_status(game), GameStatus::Ongoing);
}

// Four knight moves that return to the position they started from.
void knight_dance(ChessGame& game) {
  play_all(game, {"Nf3", "Nf6", "Ng1", "Ng8"});
}

TEST(GameStatus, RepetitionsCountSinceTheLastIrreversibleMove) {
  ChessGame game = game_from_startpos();
  knight_dance(game);
  EXPECT_EQ(game_status(game), GameStatus::Ongoing);
  knight_dance(game);
  EXPECT_EQ(game_status(game), GameStatus::ThreefoldRepetition);
  EXPECT_EQ(game.history().size(), 9u);
  knight_dance(game);
  knight_dance(game);
  EXPECT_EQ(game_status(game), GameStatus::FivefoldRepetition);
  // A pawn move starts the count afresh.
  play_all(game, {"e4"});
  EXPECT_EQ(game.history().size(), 1u);
  EXPECT_EQ(game_status(game), GameStatus::Ongoing);
}

TEST(GameStatus, OrderOfRepetitionAndMoveRules) {
  struct Case {
    std::uint32_t halfmove_clock;  // before eight plies of knight moves
    int dances;
    GameStatus status;
  };
  const Case cases[] = {
      {92, 2, GameStatus::ThreefoldRepetition},   // clock 100 and a threefold
      {142, 2, GameStatus::SeventyFiveMoveRule},  // clock 150 and a threefold
      {140, 4, GameStatus::FivefoldRepetition},   // clock 156 and a fivefold
  };
  for (const auto& c : cases) {
    ChessGame game = fen_game(
        fmt::format("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - {} 1", c.halfmove_clock));
    for (int i = 0; i < c.dances; ++i) knight_dance(game);
    EXPECT_EQ(game_status(game), c.status) << c.halfmove_clock;
  }
}

TEST(GameStatus, EnPassantSquareCountsOnlyWhenCapturable) {
  // After 1. e4 no black pawn can take en passant: the start of the dance repeats.
  ChessGame game = fen_game("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
  for (int i = 0; i < 2; ++i) play_all(game, {"Nf6", "Nf3", "Ng8", "Ng1"});
  EXPECT_EQ(game_status(game), GameStatus::ThreefoldRepetition);
  // Here ...dxe3 was possible at first, so the first position differs from its repeats.
  game = fen_game("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 3");
  for (int i = 0; i < 2; ++i) play_all(game, {"Nf6", "Nf3", "Ng8", "Ng1"});
  EXPECT_EQ(game_status(game), GameStatus::Ongoing);
}

TEST(GameStatus, CastlingKeepsTheHistoryCapturesClearIt) {
  ChessGame game = fen_game("r3k2r/ppp1pppp/8/8/8/8/PPP1PPPP/R3K2R w KQkq - 0 1");
  play_all(game, {"O-O", "O-O-O"});
  EXPECT_EQ(game.history().size(), 3u);
  EXPECT_EQ(game.halfmove_clock(), 2u);
  play_all(game, {"Rad1", "Rxd1"});
  EXPECT_EQ(game.history().size(), 1u);
  EXPECT_EQ(game.halfmove_clock(), 0u);
  EXPECT_EQ(game.fullmove_number(), 3u);
}

TEST(GameStatus, MateThatReachesTheFiftyMoveRule) {
  ChessGame game = fen_game("6k1/5ppp/8/8/8/8/8/R5K1 w - - 99 80");
  EXPECT_EQ(apply_move_text(game, "Ra8").value_or(""), "Ra8#");
  EXPECT_EQ(game.halfmove_clock(), 100u);
  EXPECT_EQ(game_status(game), GameStatus::Checkmate);
}

TEST(GameStatus, CountersSaturate) {
  ChessGame game = fen_game("4k3/8/8/8/8/8/8/R3K3 b - - 4294967295 4294967295");
  play_all(game, {"Kd7"});
  EXPECT_EQ(game.halfmove_clock(), 4294967295u);
  EXPECT_EQ(game.fullmove_number(), 4294967295u);
  EXPECT_EQ(position_fen(game), "8/3k4/8/8/8/8/8/R3K3 w - - 4294967295 4294967295");
}

}  // namespace
}  // namespace vantorelle
