// Text from outside shown on a terminal: control characters escaped, long texts cut.
#include <gtest/gtest.h>

#include <string>

#include "util/text.hpp"

namespace vantorelle {
namespace {

using namespace std::string_literals;

TEST(EscapeControlCharacters, LeavesNothingATerminalObeys) {
  // Clear screen and home, a colour, a window title ended by BEL, a CSI in its one-character C1
  // form, a carriage return that would overwrite the line, a line feed that would start one.
  const std::string raw =
      "\x1b[2J\x1b[H\x1b[31mred\x1b]0;title\x07|\xc2\x9b"
      "2J\rCOMPLETE\nx\x7f\t\0y\xc2\x9f"s;
  EXPECT_EQ(escape_control_characters(raw),
            "\\u{1b}[2J\\u{1b}[H\\u{1b}[31mred\\u{1b}]0;title\\u{7}|\\u{9b}2J\\rCOMPLETE\\nx"
            "\\u{7f}\\t\\0y\\u{9f}");
  // Printable text, quotes, backslashes and other characters stay as they are, bytes that are
  // no UTF-8 too.
  EXPECT_EQ(escape_control_characters("caf\xc3\xa9 \xc2\xa0\"a\\b\" \xff"),
            "caf\xc3\xa9 \xc2\xa0\"a\\b\" \xff");
}

TEST(CutLongText, KeepsBothEndsBetweenCharacters) {
  EXPECT_EQ(cut_long_text("abcdef", 6), "abcdef");
  EXPECT_EQ(cut_long_text("abcdefghij", 4), "ab [... 6 bytes cut ...] ij");
  // "é" is two bytes; neither end splits it.
  EXPECT_EQ(cut_long_text("a\xc3\xa9xyz\xc3\xa9z", 4), "a [... 7 bytes cut ...] z");
  const std::string flood(1000000, 'y');
  EXPECT_LE(cut_long_text(flood, 2000).size(), 2100u);
  // Of a text kept only by its two ends, the bytes missing between them are counted as cut.
  EXPECT_EQ(cut_long_text("abc", 1000, "xyz", 4), "ab [... 1002 bytes cut ...] yz");
  EXPECT_EQ(cut_long_text("ab", 0, "yz", 4), "abyz");
}

}  // namespace
}  // namespace vantorelle
