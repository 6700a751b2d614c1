/*
 * Tests how EPD files become openings through read_epd_suite and index_epd_suite. It checks where
 * the halfmove and fullmove counters come from, that each position line gives one opening while
 * comment and blank lines give none, and how a bad or missing file fails with its path and line
 * number. It also checks that an indexed list whose file is rewritten after checking gives an
 * error rather than a new position. Each test writes its files into its own TempDir and compares
 * one string per case.
 */
#include "openings/epd_suite.hpp"

#include <gtest/gtest.h>

#include <string>

#include "opening_files.hpp"

namespace vantorelle {
namespace {

using testing::TempDir;
using testing::write_file;

constexpr std::string_view kAfterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3";

// Folds each outcome into one string: the sole opening's FEN, the error's display text, or a
// marker with the count when the file gives other than one opening. Every case writes to the same
// name, so each call overwrites the last case's file.
std::string first_fen(const TempDir& dir, std::string_view line) {
  auto openings = read_epd_suite(write_file(dir, "one.epd", line));
  if (!openings) return openings.error().display();
  if (openings->size() != 1) return "<" + std::to_string(openings->size()) + " openings>";
  return openings->front().fen.value_or("<no fen>");
}

// Counters after the fourth field are taken as written ("3 17"). Without them, hmvc and fmvn
// operations give them, and of two hmvc the last counts (2 then 6 gives 6). A lone number such as
// "3" gives the defaults 0 1, and white space and CRLF around the line are trimmed.
TEST(EpdSuiteTest, CountersFromFieldsOrOperations) {
  TempDir dir;
  const std::string pos(kAfterE4);
  const struct {
    std::string line;
    std::string fen;
  } cases[] = {
      {pos + " hmvc 4; fmvn 9; id x;", pos + " 4 9"},
      {pos + " 3 17", pos + " 3 17"},
      {pos + " 3 17 c0 \"ignored\";", pos + " 3 17"},
      {pos + " c0 x", pos + " 0 1"},
      {pos, pos + " 0 1"},
      {pos + " bm e5; hmvc 2; hmvc  6 ;fmvn 3", pos + " 6 3"},
      {pos + " 3", pos + " 0 1"},
      {"  " + pos + "\t0   1  \r\n", pos + " 0 1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(first_fen(dir, c.line), c.fen) << c.line;
  }
}

TEST(EpdSuiteTest, OneOpeningPerPositionLine) {
  TempDir dir;
  const auto path = write_file(dir, "lines.epd",
                               "# a comment\n\n; another\r\n"
                               "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n"
                               "4k3/8/8/8/8/8/8/4K2R w K - 5 40 id \"endgame\";\n");
  auto openings = read_epd_suite(path);
  ASSERT_TRUE(openings) << openings.error().display();
  // "#" and ";" lines and the blank line give no opening, so two position lines give two.
  ASSERT_EQ(openings->size(), 2u);
  const Opening& second = (*openings)[1];
  EXPECT_EQ(second.label, "lines.epd");
  // Openings are numbered from zero in file order, so the second line's opening has index 1.
  EXPECT_EQ(second.index, 1u);
  EXPECT_EQ(second.fen, "4k3/8/8/8/8/8/8/4K2R w K - 5 40");
  EXPECT_EQ(second.setup_fen, second.fen);
  EXPECT_FALSE(second.san_line);
  EXPECT_TRUE(second.moves.empty());
  EXPECT_EQ(second.variant, VariantKind::Standard);
}

TEST(EpdSuiteTest, ABadLineFailsTheWholeFileWithItsLineNumber) {
  TempDir dir;
  const auto short_line = write_file(dir, "short.epd",
                                     "# header\n\n8/8/8/8/8/8/8/K1k5 w - - 0 1\n"
                                     "rnbqkbnr/pppppppp/8 w KQkq\n");
  auto openings = read_epd_suite(short_line);
  ASSERT_FALSE(openings);
  EXPECT_EQ(openings.error().kind(), CoreError::Kind::Opening);
  EXPECT_EQ(openings.error().text(), short_line.string() + ":4: not an EPD/FEN line");

  const auto illegal = write_file(dir, "illegal.fen", "\n8/8/8/8/8/8/8/8 w - -\n");
  openings = read_epd_suite(illegal);
  ASSERT_FALSE(openings);
  EXPECT_EQ(openings.error().text(),
            illegal.string() + ":2: chess error: bad FEN '8/8/8/8/8/8/8/8 w - - 0 1'");

  const auto no_rook = write_file(dir, "no_rook.epd",
                                  "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -\n"
                                  "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1 w KQkq -\n");
  openings = read_epd_suite(no_rook);
  ASSERT_FALSE(openings);
  EXPECT_EQ(openings.error().text(),
            no_rook.string() +
                ":2: chess error: bad FEN 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1 w KQkq - "
                "0 1': castling right 'K' needs the White king on e1 and a rook on h1");

  const auto missing = dir.path() / "none.epd";
  openings = read_epd_suite(missing);
  ASSERT_FALSE(openings);
  EXPECT_EQ(openings.error().display(), "opening error: reading '" + missing.string() +
                                            "': No such file or directory");
}

// Lines of six plain fields are checked where their fields stand; what they give and how they
// fail is what the composed FEN gives.
TEST(EpdSuiteTest, SixFieldLinesReadAsTheirComposedFen) {
  TempDir dir;
  const std::string pos(kAfterE4);
  const std::string nbsp = "\xC2\xA0";
  const struct {
    std::string line;
    std::string fen;
  } cases[] = {
      {pos + " 4294967295 007", pos + " 4294967295 007"},
      {pos + nbsp + "7 9", pos + " 7 9"},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR\xE2\x80\x83"
       "b KQkq e3 2 3",
       pos + " 2 3"},
      {pos + " 0 4294967296",
       "opening error: {}:1: chess error: bad FEN '" + pos + " 0 4294967296'"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1 w KQkq - 0 1",
       "opening error: {}:1: chess error: bad FEN 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1 w "
       "KQkq - 0 1': castling right 'K' needs the White king on e1 and a rook on h1"},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e3 0 1",
       "opening error: {}:1: chess error: bad FEN "
       "'rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e3 0 1'"},
  };
  const std::string file = (dir.path() / "one.epd").string();
  for (const auto& c : cases) {
    std::string fen = c.fen;
    // The path is only known at run time, so "{}" in an expected error is replaced with it.
    if (const auto at = fen.find("{}"); at != std::string::npos) fen.replace(at, 2, file);
    EXPECT_EQ(first_fen(dir, c.line), fen) << c.line;
  }
}

TEST(EpdSuiteTest, ByteOrderMarkBeforeTheFirstLineIsSkipped) {
  TempDir dir;
  EXPECT_EQ(first_fen(dir, std::string("\xEF\xBB\xBF") + std::string(kAfterE4)),
            std::string(kAfterE4) + " 0 1");
}

// The list reads a line again when its opening is taken: a file rewritten in place since it was
// checked gives an error, never another position than the one checked.
TEST(EpdSuiteTest, ALineReadAgainFromAChangedFileIsAnError) {
  TempDir dir;
  const std::string line = std::string(kAfterE4) + " 0 1\n";
  const auto path = write_file(dir, "two.epd", line + line);
  auto list = index_epd_suite(path);
  ASSERT_TRUE(list) << list.error().display();
  ASSERT_EQ((*list)->size(), 2u);
  // at(1) reads the second line from the file again when the opening is taken, rather than handing
  // back a stored copy.
  EXPECT_EQ((*list)->at(1).value()->fen, std::string(kAfterE4) + " 0 1");
  write_file(dir, "two.epd", line + "x y z\n");
  auto changed = (*list)->at(1);
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error().display(),
            "opening error: '" + path.string() + "' changed while it was in use");
}

}  // namespace
}  // namespace vantorelle
