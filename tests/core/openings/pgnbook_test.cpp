/*
 * Checks read_pgn_book, which turns each PGN game into an Opening with UCI moves, a SAN line,
 * setup FEN, variant and index, cut to a ply limit when one is given. Small helpers do the
 * checking: one compares a fixture's move counts with its PlyCount tags, one replays every opening
 * from its start position, and one pulls the text out of an Opening-kind error. The cases cover
 * real fixture games, Chess960 in standard and Chess960 suites, UCI and zero-castling movetext,
 * the ply limit, games without moves, and file, encoding and FEN failures. Those failures are
 * reported with the path and a game number counted from 1.
 */
#include "openings/pgnbook.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <charconv>
#include <string>

#include "chess/chess_game.hpp"
#include "opening_files.hpp"
#include "platform/path_text.hpp"
#include "platform/text_file.hpp"
#include "records/pgn_reader.hpp"

namespace vantorelle {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::shared_fixture;
using testing::TempDir;
using testing::write_file;

// A success gives a marker string, so an EXPECT_EQ against an expected message prints a readable
// mismatch. A failure must also carry the Opening kind, including file-read and bad-FEN failures.
std::string opening_error(const Result<std::vector<Opening>>& result) {
  if (result) return "<no error>";
  EXPECT_EQ(result.error().kind(), CoreError::Kind::Opening);
  return result.error().text();
}

// The PlyCount tags of a fixture, as the program that wrote the file counted the moves.
std::vector<std::size_t> ply_counts(const std::filesystem::path& path) {
  auto text = platform::read_utf8_file(path);
  std::vector<std::size_t> counts;
  PgnReader reader(*text);
  while (auto game = reader.next()) {
    // A game without a PlyCount tag counts as 0. from_chars leaves count untouched on text that is
    // not a number, so such a game is also expected to give no moves.
    const std::string* tag = game->tag("PlyCount");
    std::size_t count = 0;
    if (tag != nullptr) std::from_chars(tag->data(), tag->data() + tag->size(), count);
    counts.push_back(count);
  }
  return counts;
}

// One count per opening in the order the book returned them. It is compared element by element
// with ply_counts, so a reordered or lost game shows as a mismatch.
std::vector<std::size_t> move_counts(const std::vector<Opening>& openings) {
  std::vector<std::size_t> counts;
  for (const Opening& opening : openings) counts.push_back(opening.moves.size());
  return counts;
}

// Every opening's moves are legal from its start, and its SAN line is what they read as.
void expect_replays(const Opening& opening) {
  // An opening with a setup FEN replays from that FEN under its own variant, so Chess960 castling
  // rules apply; one without starts from the standard position. The explicit Result wrap gives
  // both branches of the conditional one type.
  auto game = opening.setup_fen ? game_from_fen(*opening.setup_fen, opening.variant)
                                : Result<ChessGame>(game_from_startpos());
  // The index is streamed so the failing opening can be found.
  ASSERT_TRUE(game) << opening.index;
  std::string sans;
  for (const std::string& move : opening.moves) {
    auto san = apply_move_text(*game, move);
    ASSERT_TRUE(san) << move;
    // Joins SAN moves with single spaces and no leading blank: moves e2e4 e7e5 give "e4 e5".
    sans += (sans.empty() ? "" : " ") + *san;
  }
  // An opening with no moves has no SAN line; value_or("") then matches the empty string built
  // above.
  EXPECT_EQ(opening.san_line.value_or(""), sans);
}

TEST(PgnBookTest, FixtureGamesGiveAsManyMovesAsTheirPlyCountTags) {
  for (const char* name : {"kasparov-deep-blue-1997.pgn", "molinari-bordais-1979.pgn",
                           "cutechess-fischerrandom.pgn"}) {
    const auto path = shared_fixture(std::string("pgn/") + name);
    // Only the cutechess fixture holds Chess960 games. Read as standard chess it would be refused,
    // as the Chess960 refusal test below shows.
    const bool chess960 = std::string_view(name).starts_with("cutechess-fischerrandom");
    auto openings =
        read_pgn_book(path, 0, chess960 ? VariantKind::Chess960 : VariantKind::Standard);
    ASSERT_TRUE(openings) << openings.error().display();
    EXPECT_EQ(move_counts(*openings), ply_counts(path)) << name;
    for (const Opening& opening : *openings) {
      // The label is the file name alone, not the path, the same for every game of the file.
      EXPECT_EQ(opening.label, name);
      expect_replays(opening);
    }
  }
}

TEST(PgnBookTest, MainLinesOfCommentedAndBlankLineGames) {
  // The single game has comments and blank lines in its movetext. Only the main line counts: 134
  // plies ending in e5d6.
  auto openings = read_pgn_book(shared_fixture("pgn/chessbase-empty-line.pgn"), 0);
  ASSERT_TRUE(openings) << openings.error().display();
  ASSERT_EQ(openings->size(), 1u);
  const Opening& game = (*openings)[0];
  EXPECT_EQ(game.moves.size(), 134u);
  EXPECT_EQ(game.moves.back(), "e5d6");
  // A game from the standard start sets neither fen nor setup_fen, and index counts from 0.
  EXPECT_FALSE(game.fen);
  EXPECT_FALSE(game.setup_fen);
  EXPECT_EQ(game.variant, VariantKind::Standard);
  EXPECT_EQ(game.index, 0u);

  auto nepo = read_pgn_book(shared_fixture("pgn/nepomniachtchi-liren-game1.pgn"), 0);
  ASSERT_TRUE(nepo);
  ASSERT_EQ(nepo->size(), 1u);
  EXPECT_EQ((*nepo)[0].moves.size(), 97u);
}

TEST(PgnBookTest, Chess960GamesStartFromTheirFenTag) {
  // A limit of 4 cuts each game to four plies. Here the knight on a8 of this setup plays to b6, so
  // Nb6 is a8b6.
  auto openings =
      read_pgn_book(shared_fixture("pgn/cutechess-fischerrandom.pgn"), 4, VariantKind::Chess960);
  ASSERT_TRUE(openings) << openings.error().display();
  ASSERT_EQ(openings->size(), 4u);
  const Opening& first = (*openings)[0];
  EXPECT_EQ(first.variant, VariantKind::Chess960);
  EXPECT_EQ(first.setup_fen, "nbbrknrq/pppppppp/8/8/8/8/PPPPPPPP/NBBRKNRQ w KQkq - 0 1");
  // For a game with a FEN tag, fen and setup_fen hold the same string.
  EXPECT_EQ(first.fen, first.setup_fen);
  EXPECT_EQ(first.san_line, "d4 d5 c3 Nb6");
  EXPECT_THAT(first.moves, ElementsAre("d2d4", "d7d5", "c2c3", "a8b6"));
  // Indexes follow file order from 0, so the fourth game has index 3.
  EXPECT_EQ((*openings)[3].index, 3u);
}

// Read for a tournament of standard chess, a book of Chess960 games would have them played as
// Chess960: the first such game is refused, naming the key that plays them. A Variant tag without
// a FEN tag leaves the game at the standard start, which is standard chess.
TEST(PgnBookTest, Chess960GamesAreRefusedInAStandardSuite) {
  const auto fixture = shared_fixture("pgn/cutechess-fischerrandom.pgn");
  // Without a variant argument the book is read as standard chess. The fixture's first game is
  // refused, with the path, the game number from 1, the Variant tag as written and the config line
  // that would accept it.
  EXPECT_EQ(opening_error(read_pgn_book(fixture, 4)),
            path_display(fixture) +
                " game 1: a Chess960 game (Variant \"fischerandom\") in a tournament of standard "
                "chess; write `variant = \"chess960\"` to play the book's Chess960 games");
  TempDir dir;
  // Game 1 has a Chess960 Variant tag but no FEN, so it is read as standard chess. Game 2 adds a
  // FEN tag, even one of the standard start, and is refused; the error names game 2.
  const auto path = write_file(dir, "mixed.pgn",
                               "[Variant \"chess960\"]\n\n1. e4 e5 *\n\n"
                               "[Variant \"Fischer Random\"]\n[FEN \"" +
                                   std::string("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq "
                                               "- 0 1") +
                                   "\"]\n\n1. d4 *\n");
  EXPECT_EQ(opening_error(read_pgn_book(path, 0)),
            path_display(path) +
                " game 2: a Chess960 game (Variant \"Fischer Random\") in a tournament of standard "
                "chess; write `variant = \"chess960\"` to play the book's Chess960 games");
}

// In a Chess960 tournament a suite need not say so game by game: every game is Chess960, one
// without a FEN tag from the classical setup, and castling is the king taking its rook.
TEST(PgnBookTest, InAChess960SuiteEveryGameIsChess960) {
  TempDir dir;
  // The castling field GBgb names rooks by file. Only a Chess960 reading accepts that, which the
  // standard read at the end of this test shows.
  const std::string fen = "nrbqk1rn/pppp1ppp/8/2b1p3/2B1P3/8/PPPP1PPP/NRBQK1RN w GBgb - 2 3";
  const auto path =
      write_file(dir, "c960.pgn",
                 "[FEN \"" + fen + "\"]\n\n3. O-O O-O *\n\n[Event \"empty\"]\n\n*\n\n" +
                     "[Event \"classical\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. O-O *\n");
  auto openings = read_pgn_book(path, 0, VariantKind::Chess960);
  ASSERT_TRUE(openings) << openings.error().display();
  ASSERT_EQ(openings->size(), 2u);
  const Opening& tagged = (*openings)[0];
  EXPECT_EQ(tagged.variant, VariantKind::Chess960);
  EXPECT_EQ(tagged.setup_fen, fen);
  // With the rook on g1 in this setup, O-O is e1g1: the king onto its own rook.
  EXPECT_THAT(tagged.moves, ElementsAre("e1g1", "e8g8"));
  EXPECT_EQ(tagged.san_line, "O-O O-O");
  const Opening& classical = (*openings)[1];
  EXPECT_EQ(classical.variant, VariantKind::Chess960);
  // A Chess960 game without a FEN gets the classical setup, with castling rights written as rook
  // files (HAha).
  EXPECT_EQ(classical.setup_fen, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1");
  EXPECT_EQ(classical.fen, classical.setup_fen);
  // The classical game's 4. O-O comes out as e1h1, the king taking its h1 rook, not e1g1.
  EXPECT_EQ(classical.moves.back(), "e1h1");
  for (const Opening& opening : *openings) expect_replays(opening);

  // Read as standard chess the first position's castling rights name rooks it cannot castle with.
  EXPECT_EQ(opening_error(read_pgn_book(path, 0)),
            path.string() + " game 1: chess error: bad FEN '" + fen +
                "': castling right 'G' names a rook on g1, which standard chess cannot castle with "
                "(is it a Chess960 position?)");
}

TEST(PgnBookTest, UciMovetextGivesSanLine) {
  auto openings = read_pgn_book(shared_fixture("pgn/uci-moves.pgn"), 0);
  ASSERT_TRUE(openings) << openings.error().display();
  ASSERT_EQ(openings->size(), 1u);
  const Opening& game = (*openings)[0];
  // The SAN line is rebuilt from UCI movetext; only its start is compared.
  EXPECT_TRUE(game.san_line->starts_with("Nf3 c5 e4 d6 d4 cxd4 Nxd4 Nf6 Nc3 e6 Be3 a6 g4 h6"));
  EXPECT_EQ(game.moves[0], "g1f3");
  EXPECT_EQ(game.moves[28], "e1c1");  // castling long, written as in standard UCI
  expect_replays(game);
}

TEST(PgnBookTest, PlyLimitCutsGamesBeforeLaterMovesAreChecked) {
  // The 82nd token of this game is the ChessBase null move "Z0".
  const auto path = shared_fixture("pgn/anastasian-lewis.pgn");
  // A limit of 81 keeps the game with 81 moves, since the 82nd token is never parsed. Limits 82
  // and 0 (the whole game) reach that token and the whole book fails.
  auto cut = read_pgn_book(path, 81);
  ASSERT_TRUE(cut) << cut.error().display();
  EXPECT_EQ((*cut)[0].moves.size(), 81u);
  EXPECT_EQ(opening_error(read_pgn_book(path, 82)),
            path.string() + " game 1: illegal book move 'ZO'");
  EXPECT_EQ(opening_error(read_pgn_book(path, 0)),
            path.string() + " game 1: illegal book move 'ZO'");

  TempDir dir;
  // A limit of 3 gives e4 e5 Nf3. The illegal 3. Qxf7 at ply 5 is never checked, so the read
  // succeeds.
  auto three = read_pgn_book(write_file(dir, "a.pgn", "1. e4 e5 2. Nf3 Nc6 3. Qxf7 *\n"), 3);
  ASSERT_TRUE(three);
  EXPECT_EQ((*three)[0].san_line, "e4 e5 Nf3");
}

TEST(PgnBookTest, GamesWithoutMovesAreDroppedButCounted) {
  TempDir dir;
  // Game 2 has no moves and is dropped, but numbering still counts it, so the illegal Ke3 is
  // reported in game 3.
  const auto path = write_file(dir, "games.pgn",
                               "[Event \"1\"]\n1. d4 *\n[Event \"2\"]\n*\n"
                               "[Event \"3\"]\n1. e4 e5 2. Ke3 *\n");
  EXPECT_EQ(opening_error(read_pgn_book(path, 0)),
            path.string() + " game 3: illegal book move 'Ke3'");
  // With limit 1 the first, empty game is dropped and the second becomes index 0. index therefore
  // counts kept openings, not games in the file, and the 0-0 past the limit is never read.
  auto first_two = read_pgn_book(
      write_file(dir, "two.pgn", "[Event \"1\"]\n*\n[Event \"2\"]\n1. c4 0-0 *\n"), 1);
  ASSERT_TRUE(first_two);
  ASSERT_EQ(first_two->size(), 1u);
  EXPECT_EQ((*first_two)[0].index, 0u);
  EXPECT_EQ((*first_two)[0].san_line, "c4");

  // A file with no game that has moves gives an empty list, not an error.
  auto bom = read_pgn_book(shared_fixture("pgn/utf8-bom.pgn"), 0);
  ASSERT_TRUE(bom) << bom.error().display();
  EXPECT_THAT(*bom, IsEmpty());
  auto tags_only = read_pgn_book(write_file(dir, "tags.pgn", "[Event \"A\"]\n[Site \"B\"]\n"), 0);
  ASSERT_TRUE(tags_only);
  EXPECT_THAT(*tags_only, IsEmpty());
}

TEST(PgnBookTest, CastlingWithZerosAndAnnotations) {
  TempDir dir;
  // Shows three kinds of movetext being read: the annotation "!" is dropped, zeros are read as
  // castling letters, and "8...0-0-0" repeats the move number with Black's dots.
  auto openings = read_pgn_book(
      write_file(dir, "c.pgn",
                 "1. e4! e5 2. Nf3 Nc6 3. Bc4 Bc5 4. 0-0 d6 5. d3 Be6 6. Nc3 Qd7 7. Be3 Nge7 8. "
                 "Qe2 8...0-0-0 *\n"),
      0);
  ASSERT_TRUE(openings) << openings.error().display();
  const Opening& game = (*openings)[0];
  EXPECT_EQ(game.san_line, "e4 e5 Nf3 Nc6 Bc4 Bc5 O-O d6 d3 Be6 Nc3 Qd7 Be3 Nge7 Qe2 O-O-O");
  // Index 6 is the seventh ply, White's 4. 0-0 (e1g1). Index 15 is Black's 8...0-0-0 (e8c8).
  EXPECT_EQ(game.moves[6], "e1g1");
  EXPECT_EQ(game.moves[15], "e8c8");
}

TEST(PgnBookTest, FileAndFenFailures) {
  TempDir dir;
  const auto missing = dir.path() / "missing.pgn";
  // A file error carries no game number: "reading" plus the path and the system's message.
  EXPECT_EQ(opening_error(read_pgn_book(missing, 0)),
            "reading '" + missing.string() + "': No such file or directory");
  const auto latin1 = write_file(dir, "latin1.pgn", "[White \"J\xF6rg\"]\n1. e4 *\n");
  // Bytes that are not UTF-8 refuse the whole file before any game is parsed.
  EXPECT_EQ(opening_error(read_pgn_book(latin1, 0)),
            "reading '" + latin1.string() + "': stream did not contain valid UTF-8");
  const auto bad_fen = write_file(dir, "fen.pgn", "[FEN \"8/8/8/8/8/8/8/8 w - - 0 1\"]\n*\n");
  // The FEN tag's board has no pieces, so game 1 fails as a chess error even though it has no
  // moves.
  EXPECT_EQ(opening_error(read_pgn_book(bad_fen, 0)),
            bad_fen.string() + " game 1: chess error: bad FEN '8/8/8/8/8/8/8/8 w - - 0 1'");
}

TEST(PgnBookTest, FenTagWithoutMovesIsAnOpeningPosition) {
  TempDir dir;
  const std::string fen = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";
  // A FEN tag with no moves is kept, since the position alone is the opening; a game with neither
  // is dropped.
  auto openings = read_pgn_book(write_file(dir, "p.pgn", "[FEN \"" + fen + "\"]\n*\n"), 0);
  ASSERT_TRUE(openings) << openings.error().display();
  ASSERT_EQ(openings->size(), 1u);
  EXPECT_EQ((*openings)[0].setup_fen, fen);
  EXPECT_FALSE((*openings)[0].san_line);
  EXPECT_THAT((*openings)[0].moves, IsEmpty());
  // Without a Variant tag, and read as standard, the position is standard chess.
  EXPECT_EQ((*openings)[0].variant, VariantKind::Standard);
}

// Rest-of-line comments and escape lines are PGN, not moves.
TEST(PgnBookTest, SemicolonCommentsAndEscapeLinesAreRead) {
  TempDir dir;
  // The "%" line and the text after ";" are skipped, and "1... e5" continues the same move number
  // for Black.
  auto openings = read_pgn_book(
      write_file(dir, "c.pgn", "%written by hand\n[Event \"x\"]\n1. e4 ; king pawn\n1... e5 *\n"),
      0);
  ASSERT_TRUE(openings) << openings.error().display();
  ASSERT_EQ(openings->size(), 1u);
  EXPECT_EQ(openings->front().san_line, "e4 e5");
}

}  // namespace
}  // namespace vantorelle
