// Reading the pairing bbpPairings prints: a count line, then "White Black" rows by TPN.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dutch_builders.hpp"
#include "scheduler/bbp_pairings.hpp"

namespace vantorelle {
namespace {

using testing::player;

// One parse case: the raw text given to read_bbp_pairing, the boards it should yield, and an
// error. An empty error means the parse must succeed; otherwise the error is compared after the
// "config error: " prefix that display() adds.
struct OutputCase {
  std::string output;
  // Boards as boards_text() gives them; or the error text.
  std::vector<std::string> boards;
  std::string error;
};

TEST(ReadBbpPairing, RowsAndErrors) {
  // The five players carry TPNs 1 to 5, so any TPN above 5, such as 6 or 9, is unknown. A Black
  // TPN of 0, as in "2 0", turns into a bye line rather than a board.
  std::vector<DutchPlayer> players = {player(1), player(2), player(3), player(4), player(5)};
  const OutputCase cases[] = {
      {"2\n1 4\n3 2\n", {"1: engine-1 - engine-4", "2: engine-3 - engine-2"}, ""},
      {"2\n1 3\n2 0\n", {"1: engine-1 - engine-3", "bye engine-2"}, ""},
      {"1\n1 3\n2 0\n", {}, "bbpPairings output count does not match its pairing rows"},
      {"2\r\n1 4\r\n\r\n   \r\n3 2", {"1: engine-1 - engine-4", "2: engine-3 - engine-2"}, ""},
      {" +2 \n+1\t+4 extra words\n 3  2 \n",
       {"1: engine-1 - engine-4", "2: engine-3 - engine-2"},
       ""},
      {"2\n5 0\n1 2\n3 0\n", {"1: engine-1 - engine-2", "bye engine-3"}, ""},
      {"0\n", {}, ""},
      {"0", {}, ""},
      {"", {}, "bbpPairings returned no pairing count"},
      {"\n1\n", {}, "bbpPairings returned a bad pairing count"},
      {"-1\n", {}, "bbpPairings returned a bad pairing count"},
      {"1 2\n1 2\n", {}, "bbpPairings returned a bad pairing count"},
      {"18446744073709551616\n", {}, "bbpPairings returned a bad pairing count"},
      {"1\nx 2\n", {}, "bbpPairings returned a bad White TPN"},
      {"1\n4294967296 2\n", {}, "bbpPairings returned a bad White TPN"},
      {"1\n9 1\n", {}, "bbpPairings returned unknown TPN 9"},
      {"1\n9 x\n", {}, "bbpPairings returned unknown TPN 9"},
      {"1\n+09 1\n", {}, "bbpPairings returned unknown TPN 9"},
      {"1\n5\n", {}, "bbpPairings returned an incomplete pair"},
      {"1\n1 b\n", {}, "bbpPairings returned a bad Black TPN"},
      {"1\n1 -2\n", {}, "bbpPairings returned a bad Black TPN"},
      {"1\n1 6\n", {}, "bbpPairings returned unknown TPN 6"},
      // The first failing row decides, before the count is compared.
      {"7\n1 2\n3 x\n", {}, "bbpPairings returned a bad Black TPN"},
      {"1\n1\xFF 2\n", {}, "bbpPairings returned a bad White TPN"},
  };
  // Every case is read against the same five players, so a case cannot change what the next one
  // sees.
  for (const auto& c : cases) {
    auto output = read_bbp_pairing(c.output, players);
    if (c.error.empty()) {
      // An ASSERT inside the loop ends the whole test at the first unexpected failure. This keeps
      // *output from being dereferenced when it holds an error.
      ASSERT_TRUE(output) << c.output << ": " << output.error().display();
      EXPECT_EQ(testing::boards_text(*output), c.boards) << c.output;
      EXPECT_EQ(output->rules, "FIDE Dutch 2026 via bbpPairings");
    } else {
      ASSERT_FALSE(output) << c.output;
      // Error cases check only the message text. The expected boards of those cases stay empty and
      // are never compared.
      EXPECT_EQ(output.error().display(), "config error: " + c.error) << c.output;
    }
  }
}

}  // namespace
}  // namespace vantorelle
