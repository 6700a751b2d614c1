// Lines read where their fields stand are the lines the long way composes: the same six fields,
// accepted and refused alike. The common forms (six fields, four, four with operations) must be
// read in place, since a book of a million of them is checked that way.
#include "openings/epd_line.hpp"

#include <gtest/gtest.h>

#include <string>

#include "chess/chess_game.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

const std::string kPos = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3";
const std::string kNbsp = "\xC2\xA0";

TEST(EpdLineTest, LinesReadInPlaceAreTheComposedLines) {
  const struct {
    std::string line;
    bool in_place;
    std::string fen;  // what the long way composes; empty when the line has no four fields
    bool accepted;
  } cases[] = {
      {kPos + " 0 1", true, kPos + " 0 1", true},
      {kPos, true, kPos + " 0 1", true},
      {kPos + "\t0   1", true, kPos + " 0 1", true},
      {kPos + " 3 17 c0 \"ignored\";", true, kPos + " 3 17", true},
      {kPos + " 3 17 hmvc 5;", true, kPos + " 3 17", true},
      {kPos + " hmvc 4; fmvn 9; id \"x\";", true, kPos + " 4 9", true},
      {kPos + " bm e5; hmvc 2; hmvc  6 ;fmvn 3", true, kPos + " 6 3", true},
      {kPos + " hmvc\t5;fmvn\t\t7;", true, kPos + " 5 7", true},
      {kPos + " hmvc 4 5; hmvc 3;", true, kPos + " 3 1", true},
      {kPos + " fmvn 0;", true, kPos + " 0 0", true},
      {kPos + " 3", true, kPos + " 0 1", true},
      {kPos + " 0 x", true, kPos + " 0 1", true},
      {kPos + " 3 hmvc 5;", true, kPos + " 0 1", true},
      {kPos + " c0 x", true, kPos + " 0 1", true},
      {kPos + " hmvc", true, kPos + " 0 1", true},
      {kPos + " hmvc ;", true, kPos + " 0 1", true},
      {kPos + " hmvcx 5;", true, kPos + " 0 1", true},
      {kPos + " hmvc x;", true, kPos + " x 1", false},
      {kPos + " hmvc 4294967296;", true, kPos + " 4294967296 1", false},
      {kPos + " 0 4294967296", true, kPos + " 0 4294967296", false},
      {kPos + " id \"a; hmvc 5\";", true, kPos + " 5\" 1", false},
      {kPos + ";", true, kPos + "; 0 1", false},
      {"8/8/8/8/8/8/8/8 w - -", true, "8/8/8/8/8/8/8/8 w - - 0 1", false},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1 w KQkq - hmvc 1;", true,
       "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1 w KQkq - 1 1", false},
      // Left to the long way: counters that are not one field, bytes beyond ASCII, short lines.
      {kPos + " hmvc 1 2;", false, kPos + " 1 2 1", false},
      {kPos + " hmvc 3; fmvn 4 5;", false, kPos + " 3 4 5", false},
      {kPos + " hmvc 5" + kNbsp + ";", false, kPos + " 5 1", true},
      {kPos + kNbsp + "hmvc 3;", false, kPos + " 3 1", true},
      {kPos + " id \"\xC3\xA9\";", false, kPos + " 0 1", true},
      {kPos + " c0 \xff", false, kPos + " 0 1", true},
      {kPos + kNbsp + "7 9", false, kPos + " 7 9", true},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR\xE2\x80\x83"
       "b KQkq e3 2 3",
       false, kPos + " 2 3", true},
      {"rnbqkbnr/pppppppp/8 w KQkq", false, "", false},
      {"x", false, "", false},
  };
  std::size_t in_place = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string_view line = trim_white_space(c.line);
    FenComposer composer;
    const bool composed = composer.compose(line);
    EXPECT_EQ(composed ? composer.fen() : "", c.fen);
    const bool accepted_long = composed && read_fen_setup(composer.fen(), VariantKind::Standard);
    EXPECT_EQ(accepted_long, c.accepted);
    const auto fields = plain_fen_fields(line);
    ASSERT_EQ(fields.has_value(), c.in_place);
    if (!fields) continue;
    ++in_place;
    std::string joined;
    for (const std::string_view field : *fields) {
      EXPECT_FALSE(field.empty());
      EXPECT_EQ(field.find_first_of(" \t\n\v\f\r"), std::string_view::npos);
      joined += joined.empty() ? "" : " ";
      joined += field;
    }
    EXPECT_EQ(joined, composer.fen());
    EXPECT_EQ(read_fen_setup_fields(*fields, VariantKind::Standard).has_value(), accepted_long);
  }
  EXPECT_EQ(in_place, 24U);
}

// Read by operations alone, as cutechess-cli reads a line, every word after the fourth field is
// an operation: only "hmvc" and "fmvn" give counters, and two numbers give none. In place and the
// long way alike.
TEST(EpdLineTest, ReadByOperationsOnlyHmvcAndFmvnGiveCounters) {
  const struct {
    std::string line;
    std::string counters;
    bool in_place;
  } cases[] = {
      {kPos + " 90 70", "0 1", true},
      {kPos + " 3 17 c0 \"ignored\";", "0 1", true},
      {kPos + " 3 17 hmvc 5;", "0 1", true},  // one operation, named "3"
      {kPos + " 3 17; hmvc 5;", "5 1", true},
      {kPos + " hmvc 4; fmvn 9; id \"x\";", "4 9", true},
      {kPos, "0 1", true},
      {kPos + kNbsp + "7 9", "0 1", false},
      {kPos + kNbsp + "hmvc 3;", "3 1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    FenComposer composer(EpdCounters::Operations);
    ASSERT_TRUE(composer.compose(c.line));
    EXPECT_EQ(composer.fen(), kPos + " " + c.counters);
    const auto fields = plain_fen_fields(c.line, EpdCounters::Operations);
    ASSERT_EQ(fields.has_value(), c.in_place);
    if (!fields) continue;
    std::string joined;
    for (const std::string_view field : *fields) {
      joined += joined.empty() ? "" : " ";
      joined += field;
    }
    EXPECT_EQ(joined, composer.fen());
  }
}

}  // namespace
}  // namespace vantorelle
