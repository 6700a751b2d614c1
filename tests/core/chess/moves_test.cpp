/*
 * Tests how move text is read into a game and written out again. apply_move_text accepts UCI or
 * SAN, including annotations, a single check mark and zero-castling, and returns the SAN it
 * played; a refused text must leave both the position and the move list unchanged. The game's move
 * list stores UCI, which differs by variant for castling: the king's target square in standard
 * chess, the king taking its rook in Chess960. parse_uci_move separates malformed text ("bad
 * move") from well-formed text that is illegal in the position ("illegal move").
 */
#include <gtest/gtest.h>

#include "chess/chess_game.hpp"
#include "game_test_support.hpp"

namespace vantorelle {
namespace {

constexpr const char* kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// Both kings and all four rooks stand on their home squares, with every right and clear paths
// between them, so both castlings are legal for White.
constexpr const char* kCastles = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1";

// apply_move_text: the SAN it returns, or the display text of its error.
std::string apply_result(const char* fen, VariantKind variant, std::string_view text) {
  // A failed fen_game falls back to the start position and fails the test.
  ChessGame game = fen_game(fen, variant);
  const std::string before = position_fen(game);
  const auto san = apply_move_text(game, text);
  if (san) return *san;
  // Checked only on refusal, so a failed parse or legality check must leave no partial effect on
  // the game.
  EXPECT_EQ(position_fen(game), before) << "a refused move changed the game";
  EXPECT_TRUE(game.moves().empty());
  return san.error().display();
}

TEST(MoveText, ApplyMoveText) {
  struct Case {
    const char* fen;
    VariantKind variant;
    const char* text;
    const char* result;
  };
  // A trailing "+" or "!?" is ignored even where the move gives no check, but "Nf3++" is refused.
  // A capture mark where nothing is captured is refused, and so is a lowercase piece letter. In
  // SAN output a check mark is added when the promoted queen or rook attacks the king on e8 along
  // the rank; the knight on a8 gives no check.
  const Case cases[] = {
      {kStart, kStandard, "e2e4", "e4"},
      {kStart, kStandard, "e4", "e4"},
      {kStart, kStandard, "Nf3!?", "Nf3"},
      {kStart, kStandard, "Nf3?!!", "Nf3"},
      {kStart, kStandard, "Nf3+", "Nf3"},
      {kStart, kStandard, "Ng1f3", "Nf3"},
      {kStart, kStandard, "Nf3++", "chess error: illegal move 'Nf3++'"},
      {kStart, kStandard, "Nxf3", "chess error: illegal move 'Nxf3'"},
      {kStart, kStandard, "nf3", "chess error: illegal move 'nf3'"},
      {kStart, kStandard, "e2e5", "chess error: illegal move 'e2e5'"},
      {kStart, kStandard, "0-0", "chess error: illegal move '0-0'"},
      {kStart, kStandard, "", "chess error: illegal move ''"},
      // Castling: both UCI forms in standard chess, zeros or letters in SAN.
      {kCastles, kStandard, "e1g1", "O-O"},
      {kCastles, kStandard, "e1h1", "O-O"},
      {kCastles, kStandard, "e1c1", "O-O-O"},
      {kCastles, kStandard, "e1a1", "O-O-O"},
      {kCastles, kStandard, "0-0", "O-O"},
      {kCastles, kStandard, "0-0-0", "O-O-O"},
      {kCastles, kStandard, "O-O-O", "O-O-O"},
      {kCastles, kStandard, "o-o", "chess error: illegal move 'o-o'"},
      // Chess960: castling is the king taking its rook; e1g1 would be a plain king move.
      {kCastles, kChess960, "e1h1", "O-O"},
      {kCastles, kChess960, "e1g1", "chess error: illegal move 'e1g1'"},
      {kCastles, kChess960, "O-O", "O-O"},
      {"4k3/8/8/8/8/8/8/5K1R w H - 0 1", kChess960, "f1g1", "Kg1"},
      {"4k3/8/8/8/8/8/8/5K1R w H - 0 1", kChess960, "f1h1", "O-O"},
      {"rk4r1/8/8/8/8/8/8/RK4R1 w AGag - 0 1", kChess960, "b1a1", "O-O-O"},
      // Promotions.
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", kStandard, "a7a8q", "a8=Q+"},
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", kStandard, "a8=N", "a8=N"},
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", kStandard, "a8R", "a8=R+"},
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", kStandard, "a7a8", "chess error: illegal move 'a7a8'"},
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", kStandard, "a8", "chess error: illegal move 'a8'"},
      // En passant.
      {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", kStandard, "e5f6", "exf6"},
      {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", kStandard, "exf6", "exf6"},
      {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", kStandard, "e5d6",
       "chess error: illegal move 'e5d6'"},
      // Disambiguation by file, by rank, by both; a pinned knight needs none.
      {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", kStandard, "b1d2", "Nbd2"},
      {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", kStandard, "Nd2", "chess error: illegal move 'Nd2'"},
      {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", kStandard, "Nfd2", "Nfd2"},
      {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", kStandard, "a1a3", "R1a3"},
      {"4k3/8/8/8/8/Q7/8/Q1Q1K3 w - - 0 1", kStandard, "a1b2", "Qa1b2"},
      {"4k3/8/8/8/8/Q7/8/Q1Q1K3 w - - 0 1", kStandard, "Qa1b2", "Qa1b2"},
      {"4r1k1/8/8/8/8/1N6/4N3/4K3 w - - 0 1", kStandard, "b3d4", "Nd4"},
      {"4r1k1/8/8/8/8/1N6/4N3/4K3 w - - 0 1", kStandard, "e2d4",
       "chess error: illegal move 'e2d4'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(apply_result(c.fen, c.variant, c.text), c.result) << c.fen << " " << c.text;
  }
}

TEST(MoveText, UciTextOfCastling) {
  struct Case {
    const char* fen;
    VariantKind variant;
    const char* text;
    const char* uci;
    const char* fen_after;
  };
  // In standard chess, both king-to-rook and king-to-target castling are stored as the
  // target-square UCI. In Chess960 the rook's square is kept, and the written rights use file
  // letters such as "ha". The promotion case shows the piece letter stored in lowercase.
  const Case cases[] = {
      {kCastles, kStandard, "e1h1", "e1g1", "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R4RK1 b kq - 1 1"},
      {kCastles, kStandard, "O-O-O", "e1c1", "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/2KR3R b kq - 1 1"},
      {kCastles, kChess960, "O-O", "e1h1", "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R4RK1 b ha - 1 1"},
      {"4k3/8/8/8/8/8/8/5K1R w H - 0 1", kChess960, "f1h1", "f1h1",
       "4k3/8/8/8/8/8/8/5RK1 b - - 1 1"},
      {"rk4r1/8/8/8/8/8/8/RK4R1 w AGag - 0 1", kChess960, "b1a1", "b1a1",
       "rk4r1/8/8/8/8/8/8/2KR2R1 b ga - 1 1"},
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", kStandard, "a8=Q", "a7a8q",
       "Q3k3/8/8/8/8/8/8/4K3 b - - 0 1"},
  };
  for (const auto& c : cases) {
    ChessGame game = fen_game(c.fen, c.variant);
    play_all(game, {c.text});
    ASSERT_EQ(game.moves().size(), 1u) << c.text;
    EXPECT_EQ(game.moves()[0], c.uci);
    EXPECT_EQ(position_fen(game), c.fen_after);
  }
}

TEST(MoveText, ParseUciMoveRefusals) {
  const ChessGame game = game_from_startpos();
  struct Case {
    const char* text;
    const char* error;
  };
  // Wrong length, an off-board square, uppercase squares, an unknown promotion letter and "0000"
  // count as bad. Well-formed moves that the position forbids, such as a promotion letter on a
  // non-promoting move or moving a Black pawn with White to move, count as illegal.
  const Case cases[] = {
      {"e2e9", "chess error: bad move 'e2e9'"},
      {"e2", "chess error: bad move 'e2'"},
      {"", "chess error: bad move ''"},
      {"e2e4qq", "chess error: bad move 'e2e4qq'"},
      {"e7e8x", "chess error: bad move 'e7e8x'"},
      {"E2E4", "chess error: bad move 'E2E4'"},
      {"0000", "chess error: bad move '0000'"},
      {"e2e5", "chess error: illegal move 'e2e5'"},
      {"e2e4q", "chess error: illegal move 'e2e4q'"},
      {"e7e5", "chess error: illegal move 'e7e5'"},
  };
  for (const auto& c : cases) {
    const auto move = parse_uci_move(game, c.text);
    ASSERT_FALSE(move) << c.text;
    EXPECT_EQ(move.error().display(), c.error);
  }
  // The parsed move is turned back into the same UCI and into SAN for the same position without
  // being played.
  const auto move = parse_uci_move(game, "g1f3");
  ASSERT_TRUE(move);
  EXPECT_EQ(move_to_uci(game, *move), "g1f3");
  EXPECT_EQ(move_to_san(game, *move), "Nf3");
}

TEST(MoveText, CheckmateAndCheckSuffixes) {
  ChessGame game = game_from_startpos();
  // White's f3 and g4 open the e1-h4 diagonal for Black's queen.
  play_all(game, {"f3", "e5", "g4"});
  // The mating move's SAN ends with '#', and the move entered as SAN earlier is stored in the move
  // list as UCI, like the others.
  EXPECT_EQ(apply_move_text(game, "d8h4").value_or(""), "Qh4#");
  EXPECT_EQ(game.moves(), (std::vector<std::string>{"f2f3", "e7e5", "g2g4", "d8h4"}));
}

}  // namespace
}  // namespace vantorelle
