// The text of the live PGN: tags, move numbers from a start FEN, escapes and kibitzer comments.
#include "live/live_pgn.hpp"

#include <gtest/gtest.h>

namespace vantorelle {
namespace {

TEST(LivePgnText, GamesInNumberOrderWithTheirTagsMovesAndComments) {
  LiveGames games;
  games[7] = LiveGame{"Al \"The\" Pal",
                      "B\\ot",
                      {{Color::White, "e4"}, {Color::Black, "e5"}, {Color::White, "Nf3"}},
                      std::nullopt,
                      2,
                      VariantKind::Standard};
  // Black to move at move 12: the movetext starts "12... " and White's next move is 13.
  games[3] = LiveGame{"C",
                      "D",
                      {{Color::Black, "Qxd5"}, {Color::White, "O-O"}},
                      "4k3/8/8/3p4/8/8/8/Q3K2R b K - 0 12",
                      1,
                      VariantKind::Chess960};
  games[9] = LiveGame{"E", "F", {}, "8/8/8/8/8/8/8/K1k5 w - -", 3, VariantKind::Standard};
  KibitzerComments comments;
  comments[7] = {KibitzerComment{"Fish", "+0.35", "g8f6 d2d4", 12},
                 KibitzerComment{"Mate", "#-3", "", std::nullopt}};
  EXPECT_EQ(live_pgn_text(games, "Cup \"24\"", comments),
            "[Event \"Cup \\\"24\\\"\"]\n[Round \"1\"]\n[White \"C\"]\n[Black \"D\"]\n"
            "[Result \"*\"]\n[GameNumber \"3\"]\n[Variant \"Fischerandom\"]\n[SetUp \"1\"]\n"
            "[FEN \"4k3/8/8/3p4/8/8/8/Q3K2R b K - 0 12\"]\n\n"
            "12... Qxd5 13. O-O *\n\n"
            "[Event \"Cup \\\"24\\\"\"]\n[Round \"2\"]\n[White \"Al \\\"The\\\" Pal\"]\n"
            "[Black \"B\\\\ot\"]\n[Result \"*\"]\n[GameNumber \"7\"]\n\n"
            "1. e4 e5 2. Nf3 {Fish +0.35/12 pv g8f6 d2d4} {Mate #-3} *\n\n"
            "[Event \"Cup \\\"24\\\"\"]\n[Round \"3\"]\n[White \"E\"]\n[Black \"F\"]\n"
            "[Result \"*\"]\n[GameNumber \"9\"]\n[SetUp \"1\"]\n"
            "[FEN \"8/8/8/8/8/8/8/K1k5 w - -\"]\n\n*\n\n");
  EXPECT_EQ(live_pgn_text({}, "Cup", comments), "");
}

}  // namespace
}  // namespace vantorelle
