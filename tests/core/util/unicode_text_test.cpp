// White_Space trimming, full lower case and the UTF-8 check.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "util/unicode.hpp"

namespace vantorelle {
namespace {

TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceAtBothEnds) {
  EXPECT_EQ(trim_white_space(" \t\n\v\f\r8\r\n"), "8");
  // NO-BREAK SPACE, EN QUAD, IDEOGRAPHIC SPACE, NEXT LINE.
  EXPECT_EQ(trim_white_space("\u00a0\u2000a b\u3000\u0085"), "a b");
  EXPECT_EQ(trim_white_space("\u3000"), "");
  // ZERO WIDTH SPACE and a byte that is no character are not white space.
  EXPECT_EQ(trim_white_space("\u200bx\u200b"), "\u200bx\u200b");
  EXPECT_EQ(trim_white_space(" \xa0x\xe3\x80"), "\xa0x\xe3\x80");
}

TEST(TakeWord, SplitsAtRunsOfUnicodeWhiteSpace) {
  std::string_view text = "  info\u3000\u00a0depth\t12 caf\xe9\u200b ";
  std::vector<std::string_view> words;
  for (auto word = take_word(text); !word.empty(); word = take_word(text)) words.push_back(word);
  EXPECT_EQ(words, (std::vector<std::string_view>{"info", "depth", "12", "caf\xe9\u200b"}));
  EXPECT_EQ(text, "");
}

TEST(ToLowerFull, UsesTheFullMapping) {
  EXPECT_EQ(to_lower_full("Bob ALICE"), "bob alice");
  EXPECT_EQ(to_lower_full("ÉMILE Ørsted"), "émile ørsted");
  // Dotted capital I becomes two characters; a final sigma takes its final form.
  EXPECT_EQ(to_lower_full("\u0130"), "i\u0307");
  EXPECT_EQ(to_lower_full("ΟΔΟΣ"), "οδος");
  EXPECT_EQ(to_lower_full("Ab\xff"), "ab\ufffd");
  EXPECT_EQ(to_lower_full(""), "");
}

TEST(IsValidUtf8, RefusesIllFormedBytes) {
  EXPECT_TRUE(is_valid_utf8("plain ü 日本 ♞ \U0001f600"));
  EXPECT_FALSE(is_valid_utf8("\xff"));
  EXPECT_FALSE(is_valid_utf8("\xc0\xaf"));          // overlong
  EXPECT_FALSE(is_valid_utf8("\xed\xa0\x80"));      // surrogate
  EXPECT_FALSE(is_valid_utf8("\xf4\x90\x80\x80"));  // beyond U+10FFFF
  EXPECT_FALSE(is_valid_utf8("\xe3\x80"));          // cut short
}

}  // namespace
}  // namespace vantorelle
