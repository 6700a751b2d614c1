// The text of the live PGN: tags, move numbers from a start FEN, escapes and kibitzer comments.
#include "live/live_pgn.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../core/platform/temp_dir.hpp"
#include "../../core/records/strict_pgn.hpp"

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
  // The FEN tags are rendered from the positions, whatever the spacing of the opening's text.
  games[9] = LiveGame{"E", "F", {}, "8/8/8/8/8/8/8/K1k5\tw  - -", 3, VariantKind::Standard};
  KibitzerComments comments;
  comments[7] = {KibitzerComment{"Fish", "+0.35", "g8f6 d2d4", 12},
                 KibitzerComment{"Mate", "#-3", "", std::nullopt}};
  EXPECT_EQ(live_pgn_text(games, "Cup \"24\"", comments),
            "[Event \"Cup \\\"24\\\"\"]\n[Round \"1\"]\n[White \"C\"]\n[Black \"D\"]\n"
            "[Result \"*\"]\n[GameNumber \"3\"]\n[Variant \"Fischerandom\"]\n[SetUp \"1\"]\n"
            "[FEN \"4k3/8/8/3p4/8/8/8/Q3K2R b H - 0 12\"]\n\n"
            "12... Qxd5 13. O-O *\n\n"
            "[Event \"Cup \\\"24\\\"\"]\n[Round \"2\"]\n[White \"Al \\\"The\\\" Pal\"]\n"
            "[Black \"B\\\\ot\"]\n[Result \"*\"]\n[GameNumber \"7\"]\n\n"
            "1. e4 e5 2. Nf3 {Fish +0.35/12 pv g8f6 d2d4} {Mate #-3} *\n\n"
            "[Event \"Cup \\\"24\\\"\"]\n[Round \"3\"]\n[White \"E\"]\n[Black \"F\"]\n"
            "[Result \"*\"]\n[GameNumber \"9\"]\n[SetUp \"1\"]\n"
            "[FEN \"8/8/8/8/8/8/8/K1k5 w - - 0 1\"]\n\n*\n\n");
  EXPECT_EQ(live_pgn_text({}, "Cup", comments), "");
}

// A kibitzer's text is cleaned as the PGN writer cleans an engine's: braces cannot end the
// comment, and control characters and bytes that are not UTF-8 never reach the file.
TEST(LivePgnText, KibitzerTextCannotBreakTheComment) {
  using namespace std::string_literals;
  LiveGames games;
  games[1] = LiveGame{"A", "B", {{Color::White, "e4"}}, std::nullopt, 1, VariantKind::Standard};
  KibitzerComments comments;
  comments[1] = {KibitzerComment{"Fish {1}", "+0.35", "e7e5 } g1f3\0\x01\xff\nb8c6"s, 9}};
  const std::string text = live_pgn_text(games, "Cup", comments);
  EXPECT_NE(text.find("1. e4 {Fish (1) +0.35/9 pv e7e5 ) g1f3\uFFFD b8c6} *\n"), std::string::npos)
      << text;
  const auto read = testing_pgn::read_strict_pgn(text);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].moves, std::vector<std::string>{"e4"});
}

// The file is replaced through its staging sibling; a link planted there is removed, not
// written through, and its target keeps its content.
TEST(RenderLivePgn, APlantedStagingLinkIsNotWrittenThrough) {
  vantorelle::testing::TempDir dir;
  const std::filesystem::path victim = dir.path() / "victim.txt";
  std::ofstream(victim) << "precious\n";
  std::filesystem::create_symlink(victim, dir.path() / "live.pgn.tmp");
  LiveGames games;
  games[4] = LiveGame{"A", "B", {{Color::White, "d4"}}, std::nullopt, 1, VariantKind::Standard};
  KibitzerBoard board;
  render_live_pgn(dir.path() / "live.pgn", "Cup", games, board);
  std::ifstream victim_in(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim_in), {}), "precious\n");
  EXPECT_FALSE(
      std::filesystem::exists(std::filesystem::symlink_status(dir.path() / "live.pgn.tmp")));
  std::ifstream live(dir.path() / "live.pgn");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(live), {}),
            live_pgn_text(games, "Cup", board.snapshot()));
}

}  // namespace
}  // namespace vantorelle
