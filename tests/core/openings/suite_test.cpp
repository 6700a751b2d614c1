/*
 * Checks opening suites. new_opening_suite orders openings either as given or by a seeded shuffle,
 * and begins at a position counted from 1. When the suite runs out it wraps, reshuffles or stops,
 * and next_opening and opening_by_index read from it. Loading cases cover load_opening_suite and
 * load_opening_list choosing PGN, EPD or Polyglot by the format key or the file extension, EPD
 * counters, and Polyglot walks. The file-look cases check that look_at_opening_bytes classifies a
 * file's first bytes, and that a file of the wrong kind is refused with what it looks like and the
 * format that reads it.
 */
#include "openings/suite.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "opening_files.hpp"
#include "openings/polyglot.hpp"
#include "openings/source_file.hpp"

namespace vantorelle {
namespace {

using ::testing::HasSubstr;
using testing::shared_fixture;
using testing::TempDir;
using testing::write_file;

// Openings carry only their index, 0 to n-1, so each draw shows which opening came out.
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
    // The outer result must succeed. An empty inner value, as after a Stop suite runs out, is
    // recorded as -1.
    indexes.push_back(opening && *opening ? static_cast<int>((**opening)->index) : -1);
  }
  return indexes;
}

TEST(OpeningSuiteTest, SequentialWrapStartsAtTheGivenPositionAndWarnsOnce) {
  // The start of 2 counts from 1, so the first draw is index 1.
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
  // The warning is printed once, at the first wrap, with the suite's size; later wraps are silent.
  EXPECT_EQ(after_wrap, "warning: opening suite exhausted after 3 entries; wrapping\n");
}

TEST(OpeningSuiteTest, StopGivesEachOpeningOnceThenNothing) {
  auto suite = new_opening_suite(numbered(2), BookOrder::Sequential, 1, ExhaustionPolicy::Stop, 7);
  EXPECT_EQ(draw(suite, 5), (std::vector<int>{0, 1, -1, -1, -1}));
  // A shuffled Stop suite gives each of its 4 openings once, then nothing.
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
    // Twenty openings drawn 40 times make two full passes from start 1; the wrap warning is
    // captured and dropped.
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
  // Reshuffle gives the second pass a new order, but it is still each index once.
  EXPECT_NE(pass1, pass2) << "a reshuffle gives a new order";
  std::vector<int> sorted = pass2;
  std::ranges::sort(sorted);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(sorted[i], i);

  auto wrapped = order_of(42, ExhaustionPolicy::Wrap);
  // With Random order, Wrap replays the first shuffle. Its first pass equals Reshuffle's under the
  // same seed, so the first order depends only on the seed.
  EXPECT_TRUE(std::equal(wrapped.begin(), wrapped.begin() + 20, wrapped.begin() + 20));
  EXPECT_TRUE(std::equal(first.begin(), first.begin() + 20, wrapped.begin()));
}

TEST(OpeningSuiteTest, StartCountsInTheShuffledOrderAndSequentialReshuffleKeepsItsOrder) {
  auto whole = new_opening_suite(numbered(6), BookOrder::Random, 1, ExhaustionPolicy::Wrap, 9);
  // With Random order, start 4 counts in the shuffled order: late draws what whole draws fourth to
  // sixth.
  auto late = new_opening_suite(numbered(6), BookOrder::Random, 4, ExhaustionPolicy::Wrap, 9);
  auto all = draw(whole, 6);
  EXPECT_EQ(draw(late, 3), std::vector<int>(all.begin() + 3, all.end()));

  auto sequential =
      new_opening_suite(numbered(3), BookOrder::Sequential, 1, ExhaustionPolicy::Reshuffle, 9);
  // Reshuffle leaves a Sequential suite in source order: 0 1 2 0 1 2 0.
  EXPECT_EQ(draw(sequential, 7), (std::vector<int>{0, 1, 2, 0, 1, 2, 0}));
}

TEST(OpeningSuiteTest, OpeningByIndexCountsInTheSourceOrder) {
  // opening_by_index counts from 1 in source order, whatever the shuffle or start, and wraps past
  // the end: 7 gives (7−1) mod 5 = 1. Index 0 gives nothing.
  auto suite = new_opening_suite(numbered(5), BookOrder::Random, 3, ExhaustionPolicy::Wrap, 5);
  EXPECT_EQ((*opening_by_index(suite, 7).value())->index, 1u);
  EXPECT_EQ((*opening_by_index(suite, 1).value())->index, 0u);
  EXPECT_EQ((*opening_by_index(suite, 5).value())->index, 4u);
  EXPECT_FALSE(opening_by_index(suite, 0).value());
}

// Gives the first opening's label and the suite size, or the error text, with seed 1.
std::string loaded_label(const OpeningsConfig& config) {
  auto suite = load_opening_suite(config, 1);
  if (!suite) return suite.error().display();
  return suite->openings->at(0).value()->label + " x" + std::to_string(suite->openings->size());
}

TEST(OpeningSuiteTest, FormatFollowsTheKeyOrElseTheExtension) {
  TempDir dir;
  const std::string fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n";
  const std::string pgn = "[Event \"x\"]\n1. e4 e5 *\n[Event \"y\"]\n1. d4 *\n";
  // The copy's upper-case .BIN shows the extension is matched without regard to case.
  auto book = shared_fixture("polyglot/performance.bin");
  std::filesystem::copy_file(book, dir.path() / "book.BIN");
  OpeningsConfig config;
  // .FEN and .epd read as EPD. .txt, no extension, and a name that is only ".epd" (which has no
  // extension) read as PGN. A format key beats the extension, as for positions.pgn. The Polyglot
  // book gives 256 walked openings.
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
  // Without openings.file no suite loads.
  EXPECT_EQ(loaded_label(config), "opening error: openings.file is required");
  // A PGN whose only game has no moves, and the BOM fixture, both load as an empty list, so the
  // suite reports that no openings were found.
  config.file = write_file(dir, "empty.pgn", "[Event \"A\"]\n*\n");
  EXPECT_EQ(loaded_label(config),
            "opening error: no openings found in '" + config.file->string() + "'");
  config.file = shared_fixture("pgn/utf8-bom.pgn");
  EXPECT_EQ(loaded_label(config),
            "opening error: no openings found in '" + config.file->string() + "'");
  config.file = write_file(dir, "bad.epd", "x y z\n");
  // A bad EPD line is reported as path:line.
  EXPECT_THAT(loaded_label(config), HasSubstr("bad.epd:1: not an EPD/FEN line"));
}

// The same file read by each reading of its counters, one after the other: the list kept from the
// first reading does not stand for the second.
TEST(OpeningSuiteTest, EpdCountersDecideWhichWordsGiveTheCounters) {
  TempDir dir;
  const std::string position = "8/8/4k3/8/8/3K4/8/R7 w - -";
  OpeningsConfig config;
  // The first line gives its counters as two trailing fields; the second gives them as hmvc and
  // fmvn operations.
  config.file =
      write_file(dir, "counters.epd", position + " 90 70\n" + position + " hmvc 4; fmvn 9;\n");
  const struct {
    std::optional<EpdCounters> counters;
    std::vector<std::string> fens;
  } cases[] = {
      {std::nullopt, {position + " 90 70", position + " 4 9"}},
      {EpdCounters::Operations, {position + " 0 1", position + " 4 9"}},
      {EpdCounters::Fields, {position + " 90 70", position + " 4 9"}},
  };
  for (const auto& c : cases) {
    config.epd_counters = c.counters;
    // Each case loads the list anew under its own counters setting.
    auto list = load_opening_list(config, 1);
    ASSERT_TRUE(list) << list.error().display();
    auto openings = all_openings(**list);
    ASSERT_TRUE(openings) << openings.error().display();
    std::vector<std::string> fens;
    for (const Opening& opening : *openings) fens.push_back(opening.setup_fen.value_or(""));
    EXPECT_EQ(fens, c.fens);
  }
}

TEST(OpeningSuiteTest, PolyglotSuiteWalksTwelvePliesWhenPliesIsZero) {
  OpeningsConfig config;
  config.file = shared_fixture("polyglot/performance.bin");
  // Plies 0 walks the book twelve plies deep.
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
  // The same seed, 77, loads the same suite, so the first ten draws match.
  EXPECT_EQ(draw(*suite, 10), draw(*again, 10));
}

const std::string kLookFen = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";

// EPD lines, padded with blanks to `size` bytes.
std::string epd_of_size(std::size_t size) {
  std::string text;
  while (text.size() + kLookFen.size() + 1 <= size) text += kLookFen + "\n";
  text.insert(text.size() - 1, size - text.size(), ' ');
  return text;
}

// An opening file of the wrong kind is answered with what it looks like and which `format` reads
// it (under Chess960 a Polyglot book is answered with what the variant reads), in place of the
// reader's own words about a bad move, an empty book or bytes that are not UTF-8. A file of the
// right kind, and one that looks like nothing known, keep the reader's error.
TEST(OpeningFileLook, AFileOfTheWrongKindIsNamedWithTheFormatThatReadsIt) {
  TempDir dir;
  const std::string kEpdLook =
      "looks like an EPD file (its first line \"" + kLookFen + "\" is a position), ";
  struct Case {
    std::string what;
    std::string name;
    std::string content;  // empty: the shared Polyglot fixture
    std::optional<BookFormat> format;
    std::string error;  // after "'{path}' ", or the whole reader's error after "!"
    VariantKind variant = VariantKind::Standard;
  };
  const Case cases[] = {
      {"EPD read as PGN", "lines.txt", kLookFen + "\n", std::nullopt,
       kEpdLook + "not PGN; set format = \"epd\" under [openings]"},
      {"EPD of whole 16-byte entries read as Polyglot", "lines.bin", epd_of_size(352), std::nullopt,
       kEpdLook + "not a Polyglot book; set format = \"epd\" under [openings]"},
      {"TOML read as PGN", "spec.toml", "event = \"Test\"\n[[engine]]\ncmd = \"sf\"\n",
       std::nullopt,
       "looks like a TOML file (its first line is \"event = \"Test\"\"), not PGN; `file` under "
       "[openings] names openings in PGN or EPD, or a Polyglot book"},
      {"TOML beginning with a table read as EPD", "spec.epd", "# runs\n[openings]\nfile = \"x\"\n",
       std::nullopt,
       "looks like a TOML file (its first line is \"[openings]\"), not EPD; `file` under "
       "[openings] names openings in PGN or EPD, or a Polyglot book"},
      {"PGN read as EPD", "games.epd", "\xEF\xBB\xBF\n[Event \"x\"]\n\n1. e4 e5 *\n", std::nullopt,
       "looks like a PGN file (its first line is \"[Event \"x\"]\"), not EPD; set format = "
       "\"pgn\" under [openings]"},
      {"gzip read as PGN", "book.pgn.gz", std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00", 8),
       std::nullopt,
       "looks like a gzip-compressed file, not PGN; unpack it (gunzip) and name the unpacked "
       "file"},
      {"Polyglot read as EPD", "", "", BookFormat::Epd,
       "looks like a Polyglot book (binary, in 16-byte entries), not EPD; set format = "
       "\"polyglot\" under [openings]"},
      {"Polyglot read as PGN", "", "", BookFormat::Pgn,
       "looks like a Polyglot book (binary, in 16-byte entries), not PGN; set format = "
       "\"polyglot\" under [openings]"},
      // As a book it would be refused for the variant too: only EPD or PGN can open its games.
      {"Polyglot read as PGN under Chess960", "", "", BookFormat::Pgn,
       "looks like a Polyglot book (binary, in 16-byte entries), not PGN; a Polyglot book holds "
       "standard chess, which `variant = \"chess960\"` would play from the classical setup: for "
       "Chess960 use EPD or PGN openings, or leave [openings] out to play the variant's start "
       "positions",
       VariantKind::Chess960},
      {"a PGN with a bad move keeps its error", "bad.pgn", "[Event \"x\"]\n\n1. e5 *\n",
       std::nullopt, "!illegal book move"},
      {"plain text keeps the reader's error", "notes.pgn", "Some notes\nabout openings\n",
       std::nullopt, "!illegal book move"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpeningsConfig config;
    // An empty name uses the trap fixture, a real Polyglot book.
    config.file = c.name.empty() ? shared_fixture("polyglot/lasker-trap.bin")
                                 : write_file(dir, c.name, c.content);
    config.format = c.format;
    auto list = load_opening_list(config, 1, c.variant);
    ASSERT_FALSE(list);
    // A leading "!" asks only that the reader's words appear somewhere in the error.
    if (c.error.starts_with('!')) {
      EXPECT_THAT(list.error().display(), ::testing::HasSubstr(c.error.substr(1)));
    } else {
      EXPECT_EQ(list.error().display(),
                "opening error: '" + config.file->string() + "' " + c.error);
    }
  }
}

// An engine's book is always read as Polyglot: text of a size of whole entries was once taken
// for a book in which no position is ever found.
TEST(OpeningFileLook, AnEngineBookThatIsTextIsRefused) {
  TempDir dir;
  // EPD text of 352 bytes, a whole number of entries, named like a book.
  const auto path = write_file(dir, "book.bin", epd_of_size(352));
  auto book = load_polyglot_book(path);
  ASSERT_FALSE(book);
  EXPECT_EQ(book.error().display(),
            "opening error: '" + path.string() + "' looks like an EPD file (its first line \"" +
                kLookFen +
                "\" is a position), not a Polyglot book; an engine's `book` is a Polyglot book; "
                "openings in other forms go under [openings]");
  // Real Polyglot books still load.
  EXPECT_TRUE(load_polyglot_book(shared_fixture("polyglot/lasker-trap.bin")));
  EXPECT_TRUE(load_polyglot_book(shared_fixture("polyglot/performance.bin")));
}

TEST(OpeningFileLook, LooksAtTheFirstBytesOnly) {
  struct Case {
    std::string what;
    std::string head;
    std::uint64_t size;
    FileLook look;
  };
  // An empty head is Unknown. Binary bytes count as Polyglot only when the whole file size is a
  // multiple of 16: 32 passes, 33 is Binary. A character cut at the end of the head stays text
  // when the file goes on (9000 bytes), but is Binary when the head is the whole 8-byte file.
  const Case cases[] = {
      {"empty", "", 0, FileLook::Unknown},
      {"binary of whole entries", std::string("\x01\x02\x00\x04", 4), 32, FileLook::Polyglot},
      {"binary of another size", std::string("\x01\x02\x00\x04", 4), 33, FileLook::Binary},
      {"a character cut by the end of the head", "1. e4 \xE2\x82", 9000, FileLook::Pgn},
      {"the same at the end of the file", "1. e4 \xE2\x82", 8, FileLook::Binary},
      {"movetext without tags", "\n\n1.d4 d5 *\n", 12, FileLook::Pgn},
      {"a FEN without the EPD fields", "8/8/8/8/8/8/8/K1k5\n", 19, FileLook::Epd},
      {"a TOML key", "hello = \"world\"\n", 16, FileLook::Toml},
      {"words", "Some notes about openings\n", 26, FileLook::Text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Takes the head bytes and the whole file's size; only the look field is checked.
    EXPECT_EQ(look_at_opening_bytes(c.head, c.size).look, c.look);
  }
}

}  // namespace
}  // namespace vantorelle
