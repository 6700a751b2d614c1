// Openings built from Chess960 and DFRC start numbers.
#include "openings/variant_openings.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "chess/variant_start.hpp"

namespace vantorelle {
namespace {

// variant_start_opening takes White's number, Black's number, an index and a variant: the label
// joins both numbers as "chess960:W/B", the FEN writes castling rights as rook files (HAha), and a
// start opening carries no moves, so fen and setup_fen are the same and san_line is false.
TEST(VariantOpenings, Openings) {
  const Opening opening = variant_start_opening(1478, 1478, 7, VariantKind::Chess960);
  EXPECT_EQ(opening.label, "chess960:1478/1478");
  EXPECT_EQ(opening.fen, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1");
  EXPECT_EQ(opening.setup_fen, opening.fen);
  EXPECT_FALSE(opening.san_line);
  EXPECT_EQ(opening.index, 7u);
  EXPECT_TRUE(opening.moves.empty());
  EXPECT_EQ(opening.variant, VariantKind::Chess960);

  // Each number is used for both sides, so 959 gives "chess960:959/959" and 0 gives the same FEN
  // as dfrc_start_fen(0, 0); indices count up from the base 4, so the third opening gets 4 + 2 =
  // 6.
  const std::vector<std::uint32_t> numbers = {959, 0, 518};
  const auto openings = chess960_openings(numbers, 4);
  ASSERT_EQ(openings.size(), 3u);
  EXPECT_EQ(openings[0].label, "chess960:959/959");
  EXPECT_EQ(openings[1].fen, dfrc_start_fen(0, 0));
  EXPECT_EQ(openings[2].index, 6u);
}

// Book lines and standard positions in a Chess960 tournament: the same moves, written as
// Chess960 moves from a position read under Chess960 rules.
TEST(VariantOpenings, StandardOpeningsBecomeChess960Ones) {
  // A book line has no FEN, so it is played from the standard start; the conversion fills in that
  // start with file-letter castling rights and rewrites only the castling move, king to g1
  // becoming king takes rook on h1.
  Opening book_line{.label = "book.bin",
                    .moves = {"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "f8c5", "e1g1"}};
  auto line = as_chess960_opening(book_line);
  ASSERT_TRUE(line) << line.error().display();
  EXPECT_EQ(line->variant, VariantKind::Chess960);
  EXPECT_EQ(line->setup_fen, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1");
  EXPECT_EQ(line->fen, line->setup_fen);
  EXPECT_EQ(line->label, "book.bin");
  EXPECT_EQ(line->moves.back(), "e1h1");
  EXPECT_EQ(std::vector(line->moves.begin(), line->moves.end() - 1),
            std::vector(book_line.moves.begin(), book_line.moves.end() - 1));

  // A given position keeps its FEN unchanged as setup_fen, even with KQkq rights, while the
  // queenside castle e1c1 is rewritten as the king taking the a1 rook.
  const std::string fen = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
  auto position = as_chess960_opening(Opening{.fen = fen, .moves = {"e1c1"}, .setup_fen = fen});
  ASSERT_TRUE(position) << position.error().display();
  EXPECT_EQ(position->setup_fen, fen);
  EXPECT_EQ(position->moves, std::vector<std::string>{"e1a1"});

  // A move that is illegal from the start fails the whole conversion, with the move named in the
  // error.
  auto bad = as_chess960_opening(Opening{.moves = {"e2e5"}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().display(), "chess error: illegal move 'e2e5'");
}

TEST(VariantOpenings, RandomDfrcOpeningsFollowTheSeed) {
  Rng rng(42 ^ 0xd96);
  // The last two arguments are the first index and one past the last, giving 960 openings numbered
  // 0 to 959.
  const auto openings = random_dfrc_openings(rng, 0, 960);
  ASSERT_EQ(openings.size(), 960u);
  // White's number is drawn before Black's.
  EXPECT_EQ(openings[0].label, "dfrc:245/303");
  EXPECT_EQ(openings[1].label, "dfrc:19/401");
  EXPECT_EQ(openings[2].label, "dfrc:403/775");
  EXPECT_EQ(openings[959].index, 959u);
  Rng same(42 ^ 0xd96);
  EXPECT_EQ(random_dfrc_openings(same, 0, 960), openings);
  Rng other(43 ^ 0xd96);
  EXPECT_NE(random_dfrc_openings(other, 0, 960), openings);
  // A fresh generator with the same seed, asked for indices 10 and 11, gives index 10 the label
  // that index 0 got above ("dfrc:245/303"), so draws start at the first index asked for instead
  // of being skipped up to it.
  Rng offset(42 ^ 0xd96);
  const auto tail = random_dfrc_openings(offset, 10, 12);
  ASSERT_EQ(tail.size(), 2u);
  EXPECT_EQ(tail[0].index, 10u);
  EXPECT_EQ(tail[0].label, "dfrc:245/303");
}

// The 960 numbers are shuffled and then passed in as a plan; 960 distinct labels show that each
// number yields its own opening, none dropped or merged, with indices running from 0 to 959.
TEST(VariantOpenings, ShuffledChess960PlanVisitsEveryNumberOnce) {
  std::vector<std::uint32_t> numbers(960);
  std::iota(numbers.begin(), numbers.end(), 0u);
  Rng rng(42 ^ 0x960);
  rng.shuffle(std::span(numbers));
  const auto openings = chess960_openings(numbers, 0);
  std::set<std::string> labels;
  for (const auto& o : openings) labels.insert(o.label);
  EXPECT_EQ(labels.size(), 960u);
  EXPECT_EQ(openings[959].index, 959u);
}

}  // namespace
}  // namespace vantorelle
