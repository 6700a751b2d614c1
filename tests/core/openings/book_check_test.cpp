// The check of EPD and PGN books cut into ranges on several threads gives what one reading from
// the start gives: the same openings in the same order, or the same first failure. Games are also
// checked against a replay of their moves through the game's own move reader.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sched.h>

#include <string>
#include <vector>

#include "chess/chess_game.hpp"
#include "opening_files.hpp"
#include "openings/epd_suite.hpp"
#include "openings/pgnbook.hpp"
#include "platform/path_text.hpp"
#include "records/pgn_reader.hpp"

namespace vantorelle {
namespace {

using testing::TempDir;
using testing::write_file;

// As many ranges as a file of a few hundred bytes can be cut into.
constexpr BookSplit kTinyRanges{.threads = 16, .min_range = 1};
// One thread reads the whole file from the start. Its outcome is the reference that every split
// reading must match exactly.
constexpr BookSplit kOneRange{.threads = 1};

// The openings, or the failure's text.
std::string outcome(const Result<std::shared_ptr<const OpeningList>>& list) {
  // The "error: " and "reread: " prefixes keep a failed index and a failed second reading distinct
  // from each other and from any list of openings. A split that indexes without error but cannot
  // give its openings back therefore still differs.
  if (!list) return "error: " + list.error().text();
  auto openings = all_openings(**list);
  if (!openings) return "reread: " + openings.error().text();
  std::string text;
  for (const Opening& opening : *openings) {
    // One line per opening, with "-" for a missing FEN or SAN line, so both the order and the
    // content of the openings take part in the comparison.
    text += opening.fen.value_or("-") + " | " + opening.san_line.value_or("-") + "\n";
  }
  return text;
}

// Gives an empty string when times is zero or less. The tests use it to make files long enough for
// sixteen ranges to start inside records as well as between them.
std::string repeated(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// A book is checked on as many threads as the process has CPUs to run them on, whatever the
// machine has (as under `taskset -c 5`).
TEST(BookCheckTest, TheDefaultSplitTakesOneThreadPerCpuOfTheAffinityMask) {
  // The test narrows the process's own affinity, so the mask is saved here and set back at the
  // end.
  cpu_set_t saved;
  CPU_ZERO(&saved);
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  std::vector<int> cpus;
  // CPU numbers are collected in ascending order, so each narrowed mask below is a subset of the
  // saved one. For example, a saved mask {3,5,7} gives 3, then {3} gives 1 and {3,5} gives 2.
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &saved)) cpus.push_back(cpu);
  }
  ASSERT_FALSE(cpus.empty());
  // With no thread count given, the split counts the CPUs in the affinity mask, not those of the
  // machine.
  EXPECT_EQ(split_threads(BookSplit{}), cpus.size());
  for (const std::size_t allowed : {std::size_t{1}, std::size_t{2}}) {
    // A mask of two CPUs is skipped when the process was allowed only one.
    if (allowed > cpus.size()) continue;
    cpu_set_t fewer;
    CPU_ZERO(&fewer);
    for (std::size_t i = 0; i < allowed; ++i) CPU_SET(cpus[i], &fewer);
    ASSERT_EQ(sched_setaffinity(0, sizeof fewer, &fewer), 0);
    EXPECT_EQ(split_threads(BookSplit{}), allowed);
    // An explicit thread count is used as given, even above the number of CPUs in the mask.
    EXPECT_EQ(split_threads(BookSplit{.threads = 7}), 7U);
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
}

// One line of each form: six fields, a comment, a blank line, counters given by operations, and
// leading spaces with a CRLF ending.
const std::string kGoodEpd =
    "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1\n"
    "# a comment\n"
    "\n"
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - hmvc 2; fmvn 3; id \"x\";\n"
    "  8/8/8/4k3/8/8/4K3/8 w - - 5 60\r\n";

TEST(BookCheckTest, EpdRangesGiveWhatOneReadingGives) {
  const std::string good = repeated(kGoodEpd, 20);
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"good", good},
      {"byte-order mark and no last line feed",
       "\xEF\xBB\xBF" + good + "8/8/8/4k3/8/8/4K3/8 b - -"},
      {"bad position late", good + "8/8/8/8/8/8/8/8 w - - 0 1\n" + good},
      {"not a line early", "x y\n" + good},
      {"two bad lines, the first counts", good + "k7/8/8/8/8/8/8/K7 w Q - 0 1\n" + good + "z\n"},
      {"not UTF-8 before a bad line", good + "# \xff\n" + good + "z\n"},
      {"bad line before one not UTF-8", good + "z\n" + good + "# \xff\n"},
  };
  // In each case the first failure in file order must win, even where a later range meets a
  // different failure first. The two cases that mix a non-UTF-8 line with a bad line, in either
  // order, check which failure is reported.
  for (const auto& c : cases) {
    const TempDir dir;
    const auto path = write_file(dir, "book.epd", c.text);
    // Three ranges over a file of a few kilobytes make a coarser split than sixteen, with range
    // edges in other places.
    const std::string sequential = outcome(index_epd_suite(path, VariantKind::Standard, kOneRange));
    EXPECT_EQ(outcome(index_epd_suite(path, VariantKind::Standard, kTinyRanges)), sequential)
        << c.name;
    EXPECT_EQ(outcome(index_epd_suite(path, VariantKind::Standard,
                                      BookSplit{.threads = 3, .min_range = 1})),
              sequential)
        << c.name;
  }
}

// Covers a comment, a variation, a game of tags only, a FEN start with castling, an escape line, a
// game with a start but no moves, one with neither, and a semicolon comment that runs to the end
// of its line.
const std::string kGoodPgn =
    "[Event \"a\"]\n[Result \"*\"]\n\n1. e4 e5 2. Nf3 {a comment} Nc6 (2... d6 3. d4) 3. Bb5 a6 "
    "*\n\n"
    "[Event \"tags only\"]\n\n"
    "[FEN \"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1\"]\n[SetUp \"1\"]\n\n1. O-O Kd7 *\n\n"
    "% an escape line\n"
    "[Event \"no moves but a start\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\"]\n\n*\n\n"
    "[Event \"no moves\"]\n\n*\n\n"
    "1. d4 d5 2. c4 ; rest of line\n dxc4 *\n";

TEST(BookCheckTest, PgnRangesGiveWhatOneReadingGives) {
  const std::string good = repeated(kGoodPgn, 12);
  // After 1. e4 e5 the king on e1 cannot reach e3 in one move.
  const std::string illegal = "[Event \"bad\"]\n\n1. e4 e5 2. Ke3 *\n\n";
  // The board is empty, with no kings.
  const std::string bad_fen = "[FEN \"8/8/8/8/8/8/8/8 w - - 0 1\"]\n\n1. e4 *\n\n";
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"good", good},
      {"illegal move late", good + illegal + good},
      {"bad start early", bad_fen + good + illegal},
      {"a tag line inside a comment of several lines",
       good + "[Event \"c\"]\n\n1. e4 {a comment\n[Event \"not a tag\"]\nstill} e5 *\n\n" + good +
           illegal},
      {"a tag line after a tag line",
       repeated("[Event \"x\"]\n\n[Site \"y\"]\n\n1. e4 *\n\n", 30) + illegal},
      {"an illegal game ended by a line that is not UTF-8",
       good + illegal + "[Event \"\xff\"]\n\n1. e4 *\n\n" + good},
      {"not UTF-8 before an illegal game", good + "{\xff}\n" + good + illegal},
      {"move beyond the opening not checked", good + "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Kxe8 *\n"},
  };
  for (const auto& c : cases) {
    const TempDir dir;
    const auto path = write_file(dir, "book.pgn", c.text);
    // Each case is read with two ply limits. Under 6, the last case's Kxe8, its seventh ply, lies
    // past the limit.
    for (const std::uint32_t plies : {0U, 6U}) {
      const std::string sequential =
          outcome(index_pgn_book(path, plies, VariantKind::Standard, kOneRange));
      EXPECT_EQ(outcome(index_pgn_book(path, plies, VariantKind::Standard, kTinyRanges)),
                sequential)
          << c.name << ", plies " << plies;
      // Five threads put the range edges elsewhere than sixteen or one.
      EXPECT_EQ(outcome(index_pgn_book(path, plies, VariantKind::Standard,
                                       BookSplit{.threads = 5, .min_range = 1})),
                sequential)
          << c.name << ", plies " << plies;
    }
  }
}

// What a reading that makes the game's moves one by one says of a game in a suite of `suite`:
// nothing for a game that gives an opening, else the failure's text. A game tagged Chess960 has no
// place in a suite of standard chess.
std::string replayed(std::string_view pgn, const std::string& file, VariantKind suite) {
  PgnReader reader(pgn);
  // Only the first game in the text is replayed, and text with no game gives "no game".
  auto game = reader.next();
  if (!game) return "no game";
  const std::string* fen = game->tag("FEN");
  const std::string* variant_tag = game->tag("Variant");
  // Chess960 rules need both a FEN tag and Variant "chess960". A Variant tag without a FEN falls
  // back to standard rules.
  const bool tagged = fen != nullptr && variant_tag != nullptr && *variant_tag == "chess960";
  if (tagged && suite == VariantKind::Standard) {
    return fmt::format(
        "{} game 1: a Chess960 game (Variant \"chess960\") in a tournament of standard chess; "
        "write `variant = \"chess960\"` to play the book's Chess960 games",
        file);
  }
  const VariantKind rules = tagged ? VariantKind::Chess960 : VariantKind::Standard;
  // A game without a FEN tag starts from the standard start position.
  auto board =
      fen != nullptr ? game_from_fen(*fen, rules) : Result<ChessGame>(game_from_startpos());
  if (!board) return fmt::format("{} game 1: {}", file, board.error());
  // Moves are made in order, and the first one that fails is reported as written in the text,
  // annotation marks included.
  for (const std::string& token : game->moves) {
    if (!apply_move_text(*board, token)) {
      return fmt::format("{} game 1: illegal book move '{}'", file, token);
    }
  }
  // An empty string stands for a game that gives an opening, matching the empty string the test
  // uses for a successful index.
  return "";
}

TEST(BookCheckTest, GamesAreCheckedAsTheirMovesArePlayed) {
  // Castling with letters and zeros, coordinate moves, annotation marks, disambiguated knight
  // moves, capture and check spellings, and promotions with and without '=', in lowercase, and to
  // each piece letter.
  const char* const games[] = {
      "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 O-O",
      "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. 0-0 Be7",
      "1. e2e4 e7e5 2. g1f3 b8c6 3. f1c4 g8f6 4. e1g1",
      "1. e4 e5 2. e1e2",
      "1. e4! e5?! 2. Nf3!! Nc6?? 3. Bb5!? a6",
      "1. Nf3 Nf6 2. Nc3 Nc6 3. Nb5 Nb4 4. Nbd4 Nbd5 5. Nb3",
      "1. Nf3 d5 2. Nd4 e5 3. Nb3 e4 4. Nc3 e3 5. Nd1",
      "1. Nf3 d5 2. Nd4 e5 3. Nb3 e4 4. Nc3 e3 5. N3d1",
      "1. Nf3 d5 2. Nd4 e5 3. Nb3 e4 4. Nc3 e3 5. Nbd1",
      "1. e4 d5 2. e5 f5 3. exf6 Kf7",
      "1. e4 d5 2. e5 f5 3. xf6",
      "1. e4 d5 2. e5 f5 3. ef6",
      "1. e4 d5 2. e5 f5 3. exf6+",
      "1. f3 e5 2. g4 Qh4#",
      "1. f3 e5 2. g4 Qh4",
      "1. f3 e5 2. g4 Qxh4",
      "1. e4 Nf6 2. e5 Nd5 3. e6 Nc3 4. exf7+ Kxf7",
      "1. d4",
      "1. d5",
      "1. O-O",
      "1. Ke2",
      "1. Pe4",
      "1. e4 e5 2. Bc4 Nc6 3. Qh5 Nf6 4. Qxf7#",
      "1. e4 e5 2. Bc4 Nc6 3. Qh5 Nf6 4. Qxf7# Ke7",
      "1. h4 g5 2. hxg5 h6 3. gxh6 Nf6 4. hxg7 Ne4 5. gxh8=Q",
      "1. h4 g5 2. hxg5 h6 3. gxh6 Nf6 4. hxg7 Ne4 5. gxh8Q",
      "1. h4 g5 2. hxg5 h6 3. gxh6 Nf6 4. hxg7 Ne4 5. gxh8=N",
      "1. h4 g5 2. hxg5 h6 3. gxh6 Nf6 4. hxg7 Ne4 5. gxh8",
      "1. h4 g5 2. hxg5 h6 3. gxh6 Nf6 4. hxg7 Ne4 5. gxh8=K",
      "1. h4 g5 2. hxg5 h6 3. gxh6 Nf6 4. hxg7 Ne4 5. g7h8q",
  };
  // No tags, both castling rights, an en passant square on d6, an empty board, queenside right
  // only, and a Chess960 position with its Variant tag.
  const char* const starts[] = {
      "",
      "[FEN \"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1\"]\n",
      "[FEN \"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1\"]\n",
      "[FEN \"8/8/8/8/8/8/8/8 w - - 0 1\"]\n",
      "[FEN \"4k3/8/8/8/8/8/8/R3K2R w Q - 0 1\"]\n",
      "[Variant \"chess960\"]\n[FEN \"1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgb - 0 1\"]\n",
  };
  // Each of these is played from each start: 6 × 8 = 48 texts, on top of the 30 tagless games, 78
  // texts in all.
  const char* const castlings[] = {"1. O-O O-O", "1. O-O-O O-O-O", "1. e1g1 e8c8",      "1. e1h1",
                                   "1. exd6",    "1. e5d6",        "1. Kd2 Kd7 2. O-O", "1. g1g1"};
  std::vector<std::string> texts;
  // The leading line feed puts the movetext after a blank line, as it follows tags elsewhere.
  for (const char* moves : games) texts.push_back(std::string("\n") + moves + " *\n");
  for (const char* start : starts) {
    for (const char* moves : castlings) texts.push_back(start + std::string("\n") + moves + " *\n");
  }
  for (const std::string& text : texts) {
    const TempDir dir;
    const auto path = write_file(dir, "game.pgn", text);
    // path_display gives the same file name that index_pgn_book puts in its messages, so the whole
    // error text can be compared.
    const std::string expected = replayed(text, path_display(path), VariantKind::Standard);
    auto list = index_pgn_book(path, 0);
    EXPECT_EQ(list ? "" : list.error().text(), expected) << text;
    // Only texts with a Variant tag are read again as a Chess960 suite, where the replay uses
    // Chess960 rules.
    if (text.find("[Variant") == std::string::npos) continue;
    auto chess960 = index_pgn_book(path, 0, VariantKind::Chess960);
    EXPECT_EQ(chess960 ? "" : chess960.error().text(),
              replayed(text, path_display(path), VariantKind::Chess960))
        << text;
  }
}

}  // namespace
}  // namespace vantorelle
