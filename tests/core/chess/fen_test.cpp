#include <gtest/gtest.h>

#include "chess/chess_game.hpp"
#include "game_test_support.hpp"

namespace vantorelle {
namespace {

constexpr const char* kStartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

TEST(Fen, StartposGame) {
  const ChessGame game = game_from_startpos();
  EXPECT_EQ(position_fen(game), kStartFen);
  EXPECT_FALSE(game.start_fen());
  EXPECT_EQ(game.variant(), kStandard);
  EXPECT_EQ(game.halfmove_clock(), 0u);
  EXPECT_EQ(game.fullmove_number(), 1u);
  EXPECT_EQ(game.history().size(), 1u);
  EXPECT_TRUE(game.moves().empty());
}

TEST(Fen, ReadAndWrittenBack) {
  struct Case {
    const char* fen;
    VariantKind variant;
    const char* written;
  };
  const Case cases[] = {
      // Four fields get counters 0 and 1; any run of white space separates fields.
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", kStandard, kStartFen},
      {" rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR \t w  KQkq -\n", kStandard, kStartFen},
      // Counters beyond what a board holds are kept; fullmove 0 becomes 1; a leading + is read.
      {"4k3/8/8/8/8/8/8/4K2R w K - 150 80", kStandard, "4k3/8/8/8/8/8/8/4K2R w K - 150 80"},
      {"4k3/8/8/8/8/8/8/4K3 b - - 3 0", kStandard, "4k3/8/8/8/8/8/8/4K3 b - - 3 1"},
      {"4k3/8/8/8/8/8/8/4K3 w - - +7 +9", kStandard, "4k3/8/8/8/8/8/8/4K3 w - - 7 9"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 4294967295 4294967295", kStandard,
       "4k3/8/8/8/8/8/8/4K3 w - - 4294967295 4294967295"},
      // Chess960: K, Q, k, q become the outermost rooks' files; file letters pass; "-" stays.
      {"1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w KQkq - 0 1", kChess960,
       "1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1"},
      {"rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w FHac - 0 1", kChess960,
       "rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFca - 0 1"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", kChess960,
       "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", kChess960, "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
      // The en-passant square is written only when the capture is legal.
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", kStandard,
       "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"},
      {"rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 3", kStandard,
       "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 3"},
      {"1b1k4/8/8/1rPpK3/8/8/8/8 w - d6 0 1", kStandard, "1b1k4/8/8/1rPpK3/8/8/8/8 w - - 0 1"},
  };
  for (const auto& c : cases) {
    const auto game = game_from_fen(c.fen, c.variant);
    ASSERT_TRUE(game) << c.fen << ": " << game.error().display();
    EXPECT_EQ(position_fen(*game), c.written) << c.fen;
    EXPECT_EQ(game->start_fen(), c.fen);
    EXPECT_EQ(game->variant(), c.variant);
  }
}

TEST(Fen, Refused) {
  struct Case {
    const char* fen;
    VariantKind variant;
  };
  const Case cases[] = {
      {"", kStandard},
      {"4k3/8/8/8/8/8/8/4K3 w -", kStandard},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0", kStandard},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 extra", kStandard},
      {"4k3/8/8/8/8/8/8/4K3 w - - -1 1", kStandard},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 4294967296", kStandard},
      {"4k3/8/8/8/8/8/8/4K3 w - - 1.5 1", kStandard},
      {"4k3/8/8/8/8/8/8/4K3 w - - ++1 1", kStandard},
      {"4k3/8/8/8/8/8/8/4K3 w - - + 1", kStandard},
      // Chess960 K/Q need a rook on the back rank.
      {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/4K3 w KQkq - 0 1", kChess960},
      // Placement.
      {"4k3/8/8/8/8/8/4K3 w - - 0 1", kStandard},
      {"4k3/8/8/8/8/8/8/4K4 w - - 0 1", kStandard},
      {"4k3/8/8/8/8/8/8/4K2 w - - 0 1", kStandard},
      {"4k3/8/8/8/8/8/8/4K2X w - - 0 1", kStandard},
      {"4k3/8/8/8/8/8/8/4K3/ w - - 0 1", kStandard},
      {"4k3/8/8/8/8/8/8/8/4K3 w - - 0 1", kStandard},
      {"4k3/8//8/8/8/8/8/4K3 w - - 0 1", kStandard},
      {"4k3p/8/8/8/8/8/8/4K3 w - - 0 1", kStandard},
      {"4k3/8/8/8/8/8/8/4K30 w - - 0 1", kStandard},
      {"4k3/9/8/8/8/8/8/4K3 w - - 0 1", kStandard},
      {"4k3/8/8/8/8/8/8/3KK3 w - - 0 1", kStandard},
      {"8/8/8/8/8/8/8/4K3 w - - 0 1", kStandard},
      {"P3k3/8/8/8/8/8/8/4K3 w - - 0 1", kStandard},
      {"4k3/8/8/8/8/Q7/PPPPPPPP/QQQQKQQQ w - - 0 1", kStandard},
      {"4k3/8/8/8/8/8/8/4K3 W - - 0 1", kStandard},
      // The side not to move is in check.
      {"4k3/8/8/8/8/8/8/4R1K1 w - - 0 1", kStandard},
      // Castling letters that name nothing, or the same rook twice, or one wing twice.
      {"4k3/8/8/8/8/8/8/4K2R w KX - 0 1", kStandard},
      {"4k3/8/8/8/8/8/8/4K2R w KK - 0 1", kStandard},
      {"4k3/8/8/8/8/8/8/R3K1RR w HG - 0 1", kChess960},
      // En-passant squares no double step explains.
      {"4k3/8/8/8/4P3/8/8/4K3 b - e4 0 1", kStandard},
      {"4k3/8/8/8/8/8/8/4K3 b - e3 0 1", kStandard},
      {"4k3/8/8/8/4P3/8/8/4K3 b - e9 0 1", kStandard},
  };
  for (const auto& c : cases) {
    const auto game = game_from_fen(c.fen, c.variant);
    ASSERT_FALSE(game) << c.fen;
    EXPECT_EQ(game.error().display(), std::string("chess error: bad FEN '") + c.fen + "'");
  }
}

// A right whose king or rook is not where castling needs them is no right the position can have:
// the refusal names the letter and the squares.
TEST(Fen, RefusesCastlingRightsWithoutTheirRook) {
  struct Case {
    const char* fen;
    VariantKind variant;
    const char* reason;
  };
  const Case cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1 w KQkq - 0 1", kStandard,
       "castling right 'K' needs the White king on e1 and a rook on h1"},
      {"4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1", kStandard,
       "castling right 'K' needs the White king on e1 and a rook on h1"},
      {"r3k2r/8/8/8/8/8/8/R4K1R w KQkq - 0 1", kStandard,
       "castling right 'K' needs the White king on e1 and a rook on h1"},
      {"1nbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", kStandard,
       "castling right 'q' needs the Black king on e8 and a rook on a8"},
      {"4k3/8/8/8/8/8/8/1R2K1R1 w GBgb - 0 1", kChess960,
       "castling right 'g' needs a Black rook on g8 and the king on its rank"},
  };
  for (const auto& c : cases) {
    const auto game = game_from_fen(c.fen, c.variant);
    ASSERT_FALSE(game) << c.fen;
    EXPECT_EQ(game.error().display(),
              std::string("chess error: bad FEN '") + c.fen + "': " + c.reason);
  }
}

}  // namespace
}  // namespace vantorelle
