#include "openings/suite.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "opening_files.hpp"

namespace vantorelle {
namespace {

using ::testing::HasSubstr;
using testing::shared_fixture;
using testing::TempDir;
using testing::write_file;

std::vector<Opening> numbered(std::size_t n) {
  std::vector<Opening> openings(n);
  for (std::size_t i = 0; i < n; ++i) openings[i].index = i;
  return openings;
}

// The indexes of the next `count` openings; -1 where the suite gave none.
std::vector<int> draw(OpeningSuite& suite, std::size_t count) {
  std::vector<int> indexes;
  for (std::size_t i = 0; i < count; ++i) {
    auto opening = next_opening(suite);
    EXPECT_TRUE(opening.has_value());
    indexes.push_back(opening && *opening ? static_cast<int>((**opening)->index) : -1);
  }
  return indexes;
}

TEST(OpeningSuiteTest, SequentialWrapStartsAtTheGivenPositionAndWarnsOnce) {
  auto suite = new_opening_suite(numbered(3), BookOrder::Sequential, 2, ExhaustionPolicy::Wrap, 7);
  ::testing::internal::CaptureStderr();
  auto first = draw(suite, 2);
  std::string before_wrap = ::testing::internal::GetCapturedStderr();
  ::testing::internal::CaptureStderr();
  auto rest = draw(suite, 6);
  std::string after_wrap = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(first, (std::vector<int>{1, 2}));
  EXPECT_EQ(rest, (std::vector<int>{0, 1, 2, 0, 1, 2}));
  EXPECT_EQ(before_wrap, "");
  EXPECT_EQ(after_wrap, "warning: opening suite exhausted after 3 entries; wrapping\n");
}

TEST(OpeningSuiteTest, StopGivesEachOpeningOnceThenNothing) {
  auto suite = new_opening_suite(numbered(2), BookOrder::Sequential, 1, ExhaustionPolicy::Stop, 7);
  EXPECT_EQ(draw(suite, 5), (std::vector<int>{0, 1, -1, -1, -1}));
  auto shuffled = new_opening_suite(numbered(4), BookOrder::Random, 1, ExhaustionPolicy::Stop, 7);
  auto once = draw(shuffled, 6);
  EXPECT_EQ(std::ranges::count(once, -1), 2);
  std::ranges::sort(once);
  EXPECT_EQ(once, (std::vector<int>{-1, -1, 0, 1, 2, 3}));
}

TEST(OpeningSuiteTest, StartIsClampedToTheSuite) {
  const struct {
    std::size_t start;
    int first;
  } cases[] = {{0, 0}, {1, 0}, {5, 4}, {99, 4}};
  for (const auto& c : cases) {
    auto suite =
        new_opening_suite(numbered(5), BookOrder::Sequential, c.start, ExhaustionPolicy::Wrap, 1);
    EXPECT_EQ(draw(suite, 1), std::vector<int>{c.first}) << c.start;
  }
}

TEST(OpeningSuiteTest, RandomOrderIsAPermutationFixedByTheSeed) {
  auto order_of = [](std::uint64_t seed, ExhaustionPolicy policy) {
    auto suite = new_opening_suite(numbered(20), BookOrder::Random, 1, policy, seed);
    ::testing::internal::CaptureStderr();
    auto order = draw(suite, 40);
    ::testing::internal::GetCapturedStderr();
    return order;
  };
  auto first = order_of(42, ExhaustionPolicy::Reshuffle);
  EXPECT_EQ(first, order_of(42, ExhaustionPolicy::Reshuffle));
  EXPECT_NE(first, order_of(43, ExhaustionPolicy::Reshuffle));
  std::vector<int> pass1(first.begin(), first.begin() + 20);
  std::vector<int> pass2(first.begin() + 20, first.end());
  EXPECT_NE(pass1, pass2) << "a reshuffle gives a new order";
  std::vector<int> sorted = pass2;
  std::ranges::sort(sorted);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(sorted[i], i);

  auto wrapped = order_of(42, ExhaustionPolicy::Wrap);
  EXPECT_TRUE(std::equal(wrapped.begin(), wrapped.begin() + 20, wrapped.begin() + 20));
  EXPECT_TRUE(std::equal(first.begin(), first.begin() + 20, wrapped.begin()));
}

TEST(OpeningSuiteTest, StartCountsInTheShuffledOrderAndSequentialReshuffleKeepsItsOrder) {
  auto whole = new_opening_suite(numbered(6), BookOrder::Random, 1, ExhaustionPolicy::Wrap, 9);
  auto late = new_opening_suite(numbered(6), BookOrder::Random, 4, ExhaustionPolicy::Wrap, 9);
  auto all = draw(whole, 6);
  EXPECT_EQ(draw(late, 3), std::vector<int>(all.begin() + 3, all.end()));

  auto sequential =
      new_opening_suite(numbered(3), BookOrder::Sequential, 1, ExhaustionPolicy::Reshuffle, 9);
  EXPECT_EQ(draw(sequential, 7), (std::vector<int>{0, 1, 2, 0, 1, 2, 0}));
}

TEST(OpeningSuiteTest, OpeningByIndexCountsInTheSourceOrder) {
  auto suite = new_opening_suite(numbered(5), BookOrder::Random, 3, ExhaustionPolicy::Wrap, 5);
  EXPECT_EQ((*opening_by_index(suite, 7).value())->index, 1u);
  EXPECT_EQ((*opening_by_index(suite, 1).value())->index, 0u);
  EXPECT_EQ((*opening_by_index(suite, 5).value())->index, 4u);
  EXPECT_FALSE(opening_by_index(suite, 0).value());
}

std::string loaded_label(const OpeningsConfig& config) {
  auto suite = load_opening_suite(config, 1);
  if (!suite) return suite.error().display();
  return suite->openings->at(0).value()->label + " x" + std::to_string(suite->openings->size());
}

TEST(OpeningSuiteTest, FormatFollowsTheKeyOrElseTheExtension) {
  TempDir dir;
  const std::string fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n";
  const std::string pgn = "[Event \"x\"]\n1. e4 e5 *\n[Event \"y\"]\n1. d4 *\n";
  auto book = shared_fixture("polyglot/performance.bin");
  std::filesystem::copy_file(book, dir.path() / "book.BIN");
  OpeningsConfig config;
  const struct {
    std::filesystem::path file;
    std::optional<BookFormat> format;
    std::string expected;
  } cases[] = {
      {write_file(dir, "lines.FEN", fen), std::nullopt, "lines.FEN x1"},
      {write_file(dir, "lines.epd", fen), std::nullopt, "lines.epd x1"},
      {write_file(dir, "openings.txt", pgn), std::nullopt, "openings.txt x2"},
      {write_file(dir, "openings", pgn), std::nullopt, "openings x2"},
      {write_file(dir, ".epd", pgn), std::nullopt, ".epd x2"},
      {write_file(dir, "positions.pgn", fen), BookFormat::Epd, "positions.pgn x1"},
      {dir.path() / "book.BIN", std::nullopt, "book.BIN x256"},
  };
  for (const auto& c : cases) {
    config.file = c.file;
    config.format = c.format;
    EXPECT_EQ(loaded_label(config), c.expected) << c.file;
  }
}

TEST(OpeningSuiteTest, LoadingFailures) {
  TempDir dir;
  OpeningsConfig config;
  EXPECT_EQ(loaded_label(config), "opening error: openings.file is required");
  config.file = write_file(dir, "empty.pgn", "[Event \"A\"]\n*\n");
  EXPECT_EQ(loaded_label(config),
            "opening error: no openings found in '" + config.file->string() + "'");
  config.file = shared_fixture("pgn/utf8-bom.pgn");
  EXPECT_EQ(loaded_label(config),
            "opening error: no openings found in '" + config.file->string() + "'");
  config.file = write_file(dir, "bad.epd", "x y z\n");
  EXPECT_THAT(loaded_label(config), HasSubstr("bad.epd:1: not an EPD/FEN line"));
}

TEST(OpeningSuiteTest, PolyglotSuiteWalksTwelvePliesWhenPliesIsZero) {
  OpeningsConfig config;
  config.file = shared_fixture("polyglot/performance.bin");
  config.plies = 0;
  config.order = BookOrder::Random;
  auto suite = load_opening_suite(config, 77);
  ASSERT_TRUE(suite) << suite.error().display();
  std::size_t longest = 0;
  auto openings = all_openings(*suite->openings);
  ASSERT_TRUE(openings) << openings.error().display();
  for (const Opening& opening : *openings) {
    longest = std::max(longest, opening.moves.size());
    EXPECT_EQ(opening.label, "performance.bin");
  }
  EXPECT_EQ(longest, 12u);
  auto again = load_opening_suite(config, 77);
  ASSERT_TRUE(again);
  EXPECT_EQ(draw(*suite, 10), draw(*again, 10));
}

}  // namespace
}  // namespace vantorelle
