/*
 * Checks the Polyglot book code: polyglot_key for positions, loading a file of 16-byte entries
 * into key-sorted entries, and probing for a weighted random move as UCI text. It also covers the
 * cached shared load and polyglot_random_openings, which walks a book from the start position to
 * build opening lines. Helpers build positions from FEN or from moves and write PolyglotEntry
 * values back in the file's byte layout. They load those bytes through a temporary file, so each
 * case gets exactly the book it needs. A parameterized suite checks that walks stop before they
 * repeat a position.
 */
#include "openings/polyglot.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "opening_files.hpp"
#include "polyglot_bits.hpp"

namespace vantorelle {
namespace {

using testing::polyglot_move;
using testing::shared_fixture;
using testing::TempDir;
using testing::write_file;

// A FEN that does not parse is reported with its text.
ChessGame position(std::string_view fen) {
  auto game = game_from_fen(fen, VariantKind::Standard);
  EXPECT_TRUE(game) << fen;
  return std::move(*game);
}

// Plays each move text in turn from the start, recording any move that fails to apply.
ChessGame after(std::initializer_list<std::string_view> moves) {
  ChessGame game = game_from_startpos();
  for (std::string_view move : moves) EXPECT_TRUE(apply_move_text(game, move)) << move;
  return game;
}

// Each entry becomes 16 bytes: the 8-byte key, then the 2-byte move and 2-byte weight, each most
// significant byte first. Four further bytes, which PolyglotEntry does not hold, are filled with
// 0x7f.
std::string book_bytes(const std::vector<PolyglotEntry>& entries) {
  std::string bytes;
  for (const PolyglotEntry& entry : entries) {
    // Shifts of 56, 48, …, 0 give the key's bytes high to low; the char cast keeps the low byte of
    // each shifted value.
    for (int shift = 56; shift >= 0; shift -= 8) bytes += static_cast<char>(entry.key >> shift);
    bytes += static_cast<char>(entry.move >> 8);
    bytes += static_cast<char>(entry.move);
    bytes += static_cast<char>(entry.weight >> 8);
    bytes += static_cast<char>(entry.weight);
    bytes += std::string(4, '\x7f');
  }
  return bytes;
}

// The loaded book's label is the file name made.bin, which the walk tests expect.
PolyglotBook make_book(const std::vector<PolyglotEntry>& entries) {
  TempDir dir;
  auto book = load_polyglot_book(write_file(dir, "made.bin", book_bytes(entries)));
  EXPECT_TRUE(book);
  return std::move(*book);
}

// Each FEN is paired with its expected key. The two checks after the loop reach the second and
// fifth positions by playing moves, so keys of played positions must agree with keys read from
// FEN, en passant square included.
TEST(PolyglotKeyTest, PublishedKeysOfTheFormatDocumentation) {
  const struct {
    std::string_view fen;
    std::uint64_t key;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0x463b96181691fc9c},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 0x823c9b50fd114196},
      {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2", 0x0756b94461c50fb0},
      {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2", 0x662fafb965db29d4},
      {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", 0x22a48b5a8e47ff78},
      {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR b kq - 0 3", 0x652a607ca3f242c1},
      {"rnbq1bnr/ppp1pkpp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR w - - 0 4", 0x00fdd303c946bdd9},
      {"rnbqkbnr/p1pppppp/8/8/PpP4P/8/1P1PPPP1/RNBQKBNR b KQkq c3 0 3", 0x3c8123ea7b067637},
      {"rnbqkbnr/p1pppppp/8/8/P6P/R1p5/1P1PPPP1/1NBQKBNR b Kkq - 0 4", 0x5c3f9b829b279560},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(polyglot_key(position(c.fen)), c.key) << c.fen;
  }
  // After e4 the key equals the second FEN's, whose en passant field is e3.
  EXPECT_EQ(polyglot_key(after({"e4"})), 0x823c9b50fd114196u);
  EXPECT_EQ(polyglot_key(after({"e4", "d5", "e5", "f5"})), 0x22a48b5a8e47ff78u);
}

// The book's own moves, followed from the start, lead from book position to book position under
// the keys we compute, deep into the book; a wrong key value would cut every line through a
// piece on its square. Every move found this way must be legal where it was found.
TEST(PolyglotKeyTest, BookMovesOfARealBookLeadToItsOwnPositions) {
  auto book = load_polyglot_book(shared_fixture("polyglot/performance.bin"));
  ASSERT_TRUE(book) << book.error().display();
  std::unordered_set<std::uint64_t> reached;
  // Depth-first search: popping from the back expands the newest position first.
  std::vector<ChessGame> frontier = {game_from_startpos()};
  std::size_t illegal = 0;
  std::size_t deepest = 0;
  while (!frontier.empty()) {
    ChessGame game = std::move(frontier.back());
    frontier.pop_back();
    const std::uint64_t key = polyglot_key(game);
    // Entries are sorted by key, so equal_range, projecting on the key, gives every entry of this
    // position.
    auto run = std::ranges::equal_range(book->entries, key, {}, &PolyglotEntry::key);
    // Positions without entries are skipped, and so are keys seen before: insert's second is false
    // for a repeat. Each transposition is expanded once, and the search ends.
    if (run.empty() || !reached.insert(key).second) continue;
    deepest = std::max(deepest, game.moves().size());
    for (const PolyglotEntry& entry : run) {
      // Decodes the move field the way polyglot_move encodes it: bits 6–8 from-file, 9–11
      // from-rank, 0–2 to-file, 3–5 to-rank. For example, e2e4 is 4<<6 | 1<<9 | 3<<3 | 4 = 796.
      std::string text{static_cast<char>('a' + ((entry.move >> 6) & 7)),
                       static_cast<char>('1' + ((entry.move >> 9) & 7)),
                       static_cast<char>('a' + (entry.move & 7)),
                       static_cast<char>('1' + ((entry.move >> 3) & 7))};
      // Promotion values 1 to 4 pick n, b, r or q, so value 2 appends 'b'.
      if (int promotion = (entry.move >> 12) & 7; promotion != 0) text += "nbrq"[promotion - 1];
      auto move = parse_uci_move(game, text);
      if (!move) {
        ++illegal;
        continue;
      }
      ChessGame next = game;
      play_move(next, *move);
      frontier.push_back(std::move(next));
    }
  }
  // No book move may fail to parse. The bounds on positions reached and on depth show the keys
  // match the book far beyond the first moves.
  EXPECT_EQ(illegal, 0u);
  EXPECT_GT(reached.size(), 4000u);
  EXPECT_GE(deepest, 40u);
}

TEST(PolyglotBookTest, LaskerTrapBookAnswersEveryBlackMoveOfTheTrap) {
  auto book = load_polyglot_book(shared_fixture("polyglot/lasker-trap.bin"));
  ASSERT_TRUE(book) << book.error().display();
  EXPECT_EQ(book->label, "lasker-trap.bin");
  EXPECT_EQ(book->entries.size(), 7u);
  ChessGame game = game_from_startpos();
  // The book has 7 entries and all 7 probes answer, so each trap position holds exactly one entry
  // and the seed cannot change the answers.
  Rng rng(1);
  std::vector<std::string> answers;
  for (std::string_view white : {"d4", "c4", "dxe5", "e3", "Bd2", "Bxb4", "Ke2"}) {
    ASSERT_TRUE(apply_move_text(game, white));
    auto answer = probe_polyglot_book(*book, game, rng);
    ASSERT_TRUE(answer) << white;
    answers.push_back(*answer);
    ASSERT_TRUE(apply_move_text(game, *answer));
  }
  EXPECT_EQ(answers,
            (std::vector<std::string>{"d7d5", "e7e5", "d5d4", "f8b4", "d4e3", "e3f2", "f2g1n"}));
  // The book has no entry for the start position, so the probe gives nothing.
  EXPECT_FALSE(probe_polyglot_book(*book, game_from_startpos(), rng));
}

TEST(PolyglotBookTest, WeightsDecideTheChoice) {
  const std::uint64_t start = polyglot_key(game_from_startpos());
  // When any entry has weight, zero-weight entries are never chosen: all 400 draws give c2c4.
  auto only_weighted = make_book({{start, polyglot_move("e2e4"), 0},
                                  {start, polyglot_move("d2d4"), 0},
                                  {start, polyglot_move("c2c4"), 5}});
  // With every weight zero, the moves are chosen about evenly; each must appear more than 150
  // times in 400 draws.
  auto all_zero = make_book({{start, polyglot_move("e2e4"), 0}, {start, polyglot_move("d2d4"), 0}});
  // Weights 1 and 3 give about 100 e4 and 300 d4 in 400 draws; the bounds of 60 and 250 leave room
  // for chance.
  auto split = make_book({{start, polyglot_move("e2e4"), 1}, {start, polyglot_move("d2d4"), 3}});
  Rng rng(3);
  std::multiset<std::string> zero_choices, split_choices;
  for (int i = 0; i < 400; ++i) {
    EXPECT_EQ(probe_polyglot_book(only_weighted, game_from_startpos(), rng), "c2c4");
    zero_choices.insert(*probe_polyglot_book(all_zero, game_from_startpos(), rng));
    split_choices.insert(*probe_polyglot_book(split, game_from_startpos(), rng));
  }
  EXPECT_GT(zero_choices.count("e2e4"), 150u);
  EXPECT_GT(zero_choices.count("d2d4"), 150u);
  EXPECT_GT(split_choices.count("d2d4"), 250u);
  EXPECT_GT(split_choices.count("e2e4"), 60u);
}

TEST(PolyglotBookTest, ChosenEntryBecomesALegalUciMoveOrNothing) {
  ChessGame castle = position("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  ChessGame black_castle = position("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1");
  ChessGame promote = position("8/1P6/8/8/8/8/8/k1K5 w - - 0 1");
  const std::uint64_t start = polyglot_key(game_from_startpos());
  // Castling entries name the king taking its rook and come out as the king's two-square move:
  // e1h1 gives e1g1, e1a1 gives e1c1. Promotion value 2 gives b7b8b. Value 6, a pawn reaching the
  // last rank without a promotion, and the illegal e1e3 each give nothing.
  const struct {
    const ChessGame* game;
    PolyglotEntry entry;
    std::optional<std::string> move;
  } cases[] = {
      {&castle, {polyglot_key(castle), polyglot_move("e1h1"), 1}, "e1g1"},
      {&castle, {polyglot_key(castle), polyglot_move("e1a1"), 1}, "e1c1"},
      {&black_castle, {polyglot_key(black_castle), polyglot_move("e8a8"), 1}, "e8c8"},
      {&promote, {polyglot_key(promote), polyglot_move("b7b8", 2), 1}, "b7b8b"},
      {&promote, {polyglot_key(promote), polyglot_move("b7b8", 6), 1}, std::nullopt},
      {&promote, {polyglot_key(promote), polyglot_move("b7b8"), 1}, std::nullopt},
      {&castle, {polyglot_key(castle), polyglot_move("e1e3"), 1}, std::nullopt},
  };
  for (const auto& c : cases) {
    Rng rng(5);
    // Every case gets its own one-entry book and a fresh generator.
    EXPECT_EQ(probe_polyglot_book(make_book({c.entry}), *c.game, rng), c.move) << c.entry.move;
  }
  // Only the chosen entry is tried: an unusable one with all the weight gives nothing.
  auto unusable_first = make_book({{polyglot_key(promote), polyglot_move("b7b8", 6), 9},
                                   {polyglot_key(promote), polyglot_move("b7b8", 4), 0},
                                   {start, polyglot_move("e2e4"), 1}});
  Rng rng(5);
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(probe_polyglot_book(unusable_first, promote, rng));
}

// The preflight's check and the run share one reading of a book, unless the file changed between.
TEST(PolyglotBookTest, ASharedBookIsReadAgainOnlyWhenItsFileChanged) {
  TempDir dir;
  const std::uint64_t start = polyglot_key(game_from_startpos());
  const auto path = write_file(dir, "shared.bin", book_bytes({{start, polyglot_move("e2e4"), 1}}));
  auto first = load_shared_polyglot_book(path);
  auto again = load_shared_polyglot_book(path);
  ASSERT_TRUE(first && again);
  // Two loads of an unchanged file give the same book object.
  EXPECT_EQ(first->get(), again->get());
  write_file(dir, "shared.bin",
             book_bytes({{start, polyglot_move("e2e4"), 1}, {start, polyglot_move("d2d4"), 1}}));
  auto changed = load_shared_polyglot_book(path);
  ASSERT_TRUE(changed);
  EXPECT_EQ((*changed)->entries.size(), 2u);
}

TEST(PolyglotBookTest, FileSizeAndOrder) {
  TempDir dir;
  const std::uint64_t start = polyglot_key(game_from_startpos());
  // Loading sorts by key: start+1, written first, comes second.
  auto two = load_polyglot_book(write_file(
      dir, "two.bin",
      book_bytes({{start + 1, polyglot_move("d2d4"), 1}, {start, polyglot_move("e2e4"), 2}})));
  ASSERT_TRUE(two);
  EXPECT_EQ(two->entries, (std::vector<PolyglotEntry>{{start, polyglot_move("e2e4"), 2},
                                                      {start + 1, polyglot_move("d2d4"), 1}}));
  // Entries with equal keys keep their file order. Key 5 gives moves 1, 4 and key 9 gives 3, 2, 1,
  // so the result is 1 4 3 2 1.
  auto same_key = make_book({{9, 3, 0}, {5, 1, 0}, {9, 2, 0}, {5, 4, 0}, {9, 1, 0}});
  std::vector<std::uint16_t> moves;
  for (const PolyglotEntry& entry : same_key.entries) moves.push_back(entry.move);
  EXPECT_EQ(moves, (std::vector<std::uint16_t>{1, 4, 3, 2, 1}));

  // 33 bytes is not a whole number of 16-byte entries, so the file is refused.
  const auto odd = write_file(dir, "odd.bin", std::string(33, '\0'));
  auto refused = load_polyglot_book(odd);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "opening error: '" + odd.string() +
                                           "' is not a Polyglot book (size not a multiple of 16)");
  const auto missing = dir.path() / "missing.bin";
  EXPECT_EQ(load_polyglot_book(missing).error().text(),
            "reading '" + missing.string() + "': No such file or directory");

  // An empty file loads as a book with no entries: probing gives nothing, and a walk fails because
  // the start position has no moves.
  auto empty = load_polyglot_book(write_file(dir, "empty.bin", ""));
  ASSERT_TRUE(empty);
  Rng rng(1);
  EXPECT_FALSE(probe_polyglot_book(*empty, game_from_startpos(), rng));
  auto walks = polyglot_random_openings(*empty, 12, 1);
  ASSERT_FALSE(walks);
  EXPECT_EQ(walks.error().display(),
            "opening error: book 'empty.bin' has no moves from the start position");
}

// A book holding one entry for each move of the line, played from the start position.
std::vector<PolyglotEntry> line_entries(const std::vector<std::string_view>& moves) {
  ChessGame game = game_from_startpos();
  std::vector<PolyglotEntry> entries;
  for (std::string_view move : moves) {
    entries.push_back({polyglot_key(game), polyglot_move(move), 1});
    EXPECT_TRUE(apply_move_text(game, move)) << move;
  }
  return entries;
}

TEST(PolyglotWalkTest, OneLineBookGivesOneOpening) {
  const auto entries = line_entries({"e2e4", "e7e5", "g1f3"});
  // Twelve plies are asked, but the book's line ends after three. Every walk follows that one
  // line, and the list holds it once.
  auto openings = polyglot_random_openings(make_book(entries), 12, 99);
  ASSERT_TRUE(openings) << openings.error().display();
  ASSERT_EQ(openings->size(), 1u);
  const Opening& opening = (*openings)[0];
  EXPECT_EQ(opening.label, "made.bin");
  EXPECT_EQ(opening.san_line, "e4 e5 Nf3");
  EXPECT_EQ(opening.moves, (std::vector<std::string>{"e2e4", "e7e5", "g1f3"}));
  EXPECT_EQ(opening.index, 0u);
  EXPECT_FALSE(opening.fen);
  EXPECT_FALSE(opening.setup_fen);
  EXPECT_EQ(opening.variant, VariantKind::Standard);

  auto two_plies = polyglot_random_openings(make_book(entries), 2, 99);
  ASSERT_TRUE(two_plies);
  EXPECT_EQ((*two_plies)[0].san_line, "e4 e5");
}

// label names the instance; book_line holds the book's moves; san_line is the line the walk must
// give.
struct CycleCase {
  std::string label;
  std::vector<std::string_view> book_line;
  std::string san_line;
};

class PolyglotCycleTest : public ::testing::TestWithParam<CycleCase> {};

// However many plies are asked for, a walk ends before the move that returns to a position it
// has passed through.
TEST_P(PolyglotCycleTest, WalkStopsBeforeRepeatingAPosition) {
  // The huge ply count means only the rule against repeating a position can end the walk.
  auto openings =
      polyglot_random_openings(make_book(line_entries(GetParam().book_line)), 100000, 7);
  ASSERT_TRUE(openings) << openings.error().display();
  ASSERT_EQ(openings->size(), 1u);
  EXPECT_EQ((*openings)[0].san_line, GetParam().san_line);
}

// In the first case f6g8 would return to the start position, so the walk ends after Ng1. In the
// second, f6g8 would return to the position after e4 e5.
const CycleCase kCycleCases[] = {
    {"BackToTheStart", {"g1f3", "g8f6", "f3g1", "f6g8"}, "Nf3 Nf6 Ng1"},
    {"BackToALaterPosition", {"e2e4", "e7e5", "g1f3", "g8f6", "f3g1", "f6g8"}, "e4 e5 Nf3 Nf6 Ng1"},
};

// The lambda names each instance by its label.
INSTANTIATE_TEST_SUITE_P(All, PolyglotCycleTest, ::testing::ValuesIn(kCycleCases),
                         [](const auto& param_info) { return param_info.param.label; });

TEST(PolyglotWalkTest, WalksOfARealBookAreDistinctBoundedAndFixedByTheSeed) {
  auto book = load_polyglot_book(shared_fixture("polyglot/performance.bin"));
  ASSERT_TRUE(book);
  // Sixteen plies with seed 2024 give 256 distinct lines, each at most 16 plies, indexed in list
  // order. The same seed repeats the list; another seed changes it.
  auto openings = polyglot_random_openings(*book, 16, 2024);
  ASSERT_TRUE(openings) << openings.error().display();
  EXPECT_EQ(openings->size(), 256u);
  std::set<std::vector<std::string>> lines;
  for (std::size_t i = 0; i < openings->size(); ++i) {
    const Opening& opening = (*openings)[i];
    EXPECT_EQ(opening.index, i);
    EXPECT_LE(opening.moves.size(), 16u);
    lines.insert(opening.moves);
  }
  EXPECT_EQ(lines.size(), openings->size());
  EXPECT_EQ(*openings, *polyglot_random_openings(*book, 16, 2024));
  EXPECT_NE(*openings, *polyglot_random_openings(*book, 16, 2025));

  // Two plies give far fewer lines than 256, all found within the 1024 walks.
  auto short_walks = polyglot_random_openings(*book, 2, 2024);
  ASSERT_TRUE(short_walks);
  EXPECT_LT(short_walks->size(), 256u);
  // Two plies give fewer than 256 lines but more than 3.
  EXPECT_GT(short_walks->size(), 3u);

  auto lasker = load_polyglot_book(shared_fixture("polyglot/lasker-trap.bin"));
  // The trap book has no entry for the start position, so the walk fails, naming the book by its
  // label.
  auto none = polyglot_random_openings(*lasker, 12, 1);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text(), "book 'lasker-trap.bin' has no moves from the start position");
}

}  // namespace
}  // namespace vantorelle
