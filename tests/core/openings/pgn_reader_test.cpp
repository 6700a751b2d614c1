#include "records/pgn_reader.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantorelle {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::vector<PgnGame> read_all(std::string_view text) {
  std::vector<PgnGame> games;
  PgnReader reader(text);
  while (auto game = reader.next()) games.push_back(std::move(*game));
  return games;
}

std::vector<std::string> main_line(std::string_view movetext) {
  auto games = read_all(movetext);
  if (games.size() != 1) return {"<" + std::to_string(games.size()) + " games>"};
  return games[0].moves;
}

struct MovetextCase {
  std::string_view movetext;
  std::vector<std::string> moves;
};

TEST(PgnReaderTest, MainLineLeavesOutCommentsVariationsNumbersNagsAndResults) {
  const MovetextCase cases[] = {
      {"1. e4 {best by test} e5 (1... c5 2. Nf3) 2. Nf3 $1 Nc6 1-0", {"e4", "e5", "Nf3", "Nc6"}},
      // A comment over several lines, with a parenthesis inside, leaves the depth alone.
      {"1. e4 {a long (remark\nover two lines} e5\n2. Nf3", {"e4", "e5", "Nf3"}},
      {"1. e4 (1. d4 (1. c4 c5) d5) e5 (1... c5) 2. Nf3", {"e4", "e5", "Nf3"}},
      // Text glued to a closing brace is read on its own, also a new comment.
      {"e4 {x}e5 {y}{z}Nf3 Nc6", {"e4", "e5", "Nf3", "Nc6"}},
      {"12.Nf3 12...Nc6 13. e4!? Nf3+ $14 1/2-1/2 * 0-1", {"Nf3", "Nc6", "e4!?", "Nf3+"}},
      {"1. 0-0 5...0-0-0 6.O-O", {"O-O", "O-O-O", "O-O"}},
      {"1... 2 3. e4) e5))", {"e4", "e5"}},
      {"g1f3 c7c5 e1c1", {"g1f3", "c7c5", "e1c1"}},
      {"1.\r\ne4\r\n  e5  ", {"e4", "e5"}},
      // A semicolon comments out the rest of its line, a brace in it included.
      {"1. e4 ; king pawn {\n1... e5;Nf3\n2. Nf3", {"e4", "e5", "Nf3"}},
      // An escape line (a percent sign in the first column) is no movetext, but a percent sign
      // inside a brace comment is comment text.
      {"%vantorelle 1. d4\n1. e4 {x\n%y} e5", {"e4", "e5"}},
      // A bracket that opens a line inside a comment is comment text, not a tag line.
      {"1. e4 {see\n[this] line} e5", {"e4", "e5"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(main_line(c.movetext), c.moves) << c.movetext;
  }
}

TEST(PgnReaderTest, TagLineAfterMovetextStartsTheNextGameAndBlankLinesEndNothing) {
  auto games = read_all(
      "[Event \"A\"]\n\n[Round \"1\"]\n\n1. e4 e5\n\n2. Nf3 *\n"
      "[Event \"B\"]\n*\n\n[Event \"C\"]\n[FEN \"x\"]\n1. d4\n[Event \"tags only\"]\n");
  ASSERT_EQ(games.size(), 3u);
  EXPECT_EQ(games[0].number, 1u);
  EXPECT_THAT(games[0].moves, ElementsAre("e4", "e5", "Nf3"));
  EXPECT_EQ(*games[0].tag("Round"), "1");
  EXPECT_EQ(games[1].number, 2u);
  EXPECT_THAT(games[1].moves, IsEmpty());
  EXPECT_EQ(*games[1].tag("Event"), "B");
  EXPECT_EQ(games[2].number, 3u);
  EXPECT_EQ(*games[2].tag("FEN"), "x");
  EXPECT_EQ(games[2].tag("Round"), nullptr);
}

TEST(PgnReaderTest, GamesWithoutTagsBetweenThemRunOn) {
  auto games = read_all("[Event \"A\"]\n1. e4 e5 *\n\n1. d4 d5 *\n");
  ASSERT_EQ(games.size(), 1u);
  EXPECT_THAT(games[0].moves, ElementsAre("e4", "e5", "d4", "d5"));
}

TEST(PgnReaderTest, TagValuesAreUnescapedAndTheLastOfANameCounts) {
  auto games = read_all(
      "[White \"A \\\"quoted\\\" \\\\ name\"]\n[Black  \"\"]\n[Note plain words]\n"
      "[White \"second\"]\n[Black2 \"x\"]\n*\n");
  ASSERT_EQ(games.size(), 1u);
  const PgnGame& game = games[0];
  ASSERT_EQ(game.tags.size(), 5u);
  EXPECT_EQ(game.tags[0].value, "A \"quoted\" \\ name");
  EXPECT_EQ(*game.tag("Black"), "");
  EXPECT_EQ(*game.tag("Note"), "plain words");
  EXPECT_EQ(*game.tag("White"), "second");
}

TEST(PgnReaderTest, TextWithoutMovetextHasNoGames) {
  EXPECT_THAT(read_all(""), IsEmpty());
  EXPECT_THAT(read_all("\n  \n"), IsEmpty());
  EXPECT_THAT(read_all("[Event \"A\"]\n[Site \"B\"]\n\n[Event \"C\"]\n"), IsEmpty());
}

}  // namespace
}  // namespace vantorelle
