/*
 * Checks the PGN text that render_pgn_game builds for one game. The tag section comes in a fixed
 * order, and some tags appear only for some games. Move numbers follow the start FEN, each move's
 * comment carries score, depth and time, and a closing comment gives the ending before the result.
 * wrap_movetext keeps lines within eighty columns. append_pgn_game adds games to a file, creates
 * missing directories and names the failing path in its errors. Engine and user text is checked to
 * stay inside one comment or tag line, read back by a strict PGN reader.
 */
#include "records/pgn_writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../platform/temp_dir.hpp"
#include "records/pgn_reader.hpp"
#include "strict_pgn.hpp"

namespace vantorelle {
namespace {

// A book move has no time or eval, so its comment is just {book}.
MoveRecord book_move(std::string san, Color side) {
  MoveRecord move;
  move.san = std::move(san);
  move.side = side;
  move.book = true;
  return move;
}

// The comment is built from the eval when present, then ms_used in seconds rounded to hundredths,
// so 1250 ms prints as 1.25s.
MoveRecord engine_move(std::string san, Color side, std::uint64_t ms,
                       std::optional<EvalInfo> eval = std::nullopt) {
  MoveRecord move;
  move.eval = std::move(eval);
  move.san = std::move(san);
  move.ms_used = ms;
  move.side = side;
  return move;
}

// Each empty part drops out of the comment. A depth without a score prints "?/5", a mate without a
// depth prints "-3M", and a centipawn score prints in pawns with a sign: 35 shows "+0.35".
EvalInfo eval(std::optional<int32_t> cp, std::optional<int32_t> mate, std::optional<uint32_t> depth,
              std::optional<std::string> pv = std::nullopt) {
  EvalInfo info;
  info.score_cp = cp;
  info.mate = mate;
  info.depth = depth;
  info.pv = std::move(pv);
  return info;
}

GameResult result(GameOutcome outcome, Termination reason,
                  std::optional<Color> loser = std::nullopt) {
  GameResult r;
  r.outcome = outcome;
  r.reason = reason;
  r.loser_at_fault = loser;
  return r;
}

OpeningInfo opening_with_fen(std::string source, std::string fen) {
  OpeningInfo info;
  info.source = std::move(source);
  info.fen = std::move(fen);
  return info;
}

// Builds a single session from moves per period (none for sudden death), base time and increment,
// all times in milliseconds. For example, 40, 60000 and 600 render as "40/60+0.6".
TimeControl periods(std::optional<uint32_t> moves, uint64_t base_ms, uint64_t increment_ms) {
  return TimeControl::sessions({{moves, base_ms, increment_ms}});
}

// The Event and Site values that every expected text below starts with.
PgnContext default_context() {
  PgnContext context;
  context.event = "Vantorelle tournament";
  context.site = "?";
  return context;
}

// Formats today's local date as YYYY.MM.DD, the form the Date tag is expected to carry.
std::string today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y.%m.%d", &local);
  return text;
}

// The rendered game with its Date tag checked against today's date and replaced by a fixed one.
std::string render(const PgnContext& context, const GameRecord& record) {
  std::string text = render_pgn_game(context, record);
  const std::string date_tag = "[Date \"" + today() + "\"]\n";
  // When the tag is missing, the failure is recorded and the text comes back unchanged, so the
  // caller's full comparison also fails and shows the text.
  std::size_t at = text.find(date_tag);
  EXPECT_NE(at, std::string::npos) << text;
  if (at != std::string::npos) text.replace(at, date_tag.size(), "[Date \"DATE\"]\n");
  return text;
}

// The opening's FEN goes into OpeningFEN only. With no start_fen there is no SetUp or FEN tag, and
// PlyCount counts all seven moves. Resignation gets no Termination tag, and the Nf3 pv b1c3 is not
// shown because pgn_pv is not set. Both sides share one control, so a single TimeControl tag is
// written.
TEST(PgnWriterTest, ShortGameFromTheStandardPosition) {
  GameRecord record;
  record.setup.opening =
      opening_with_fen("lines.epd", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  record.setup.game = 17;
  record.setup.round = 3;
  record.white = "Alpha";
  record.black = "Beta";
  record.result = result(GameOutcome::BlackWins, Termination::Resignation, Color::White);
  record.moves = {book_move("e4", Color::White),
                  book_move("e5", Color::Black),
                  engine_move("Nf3", Color::White, 1250, eval(35, std::nullopt, 18, "b1c3")),
                  engine_move("Nc6", Color::Black, 800, eval(-20, std::nullopt, 17)),
                  engine_move("Bb5", Color::White, 2000),
                  engine_move("a6", Color::Black, 10, eval(std::nullopt, -3, std::nullopt)),
                  engine_move("Ba4", Color::White, 500, eval(std::nullopt, std::nullopt, 5))};
  record.final_fen = "r1bqkbnr/1ppp1ppp/p1n5/4p3/B3P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 1 4";
  record.white_time_control = periods(40, 60000, 600);
  record.black_time_control = periods(40, 60000, 600);
  EXPECT_EQ(render(default_context(), record),
            "[Event \"Vantorelle tournament\"]\n"
            "[Site \"?\"]\n"
            "[Date \"DATE\"]\n"
            "[Round \"3\"]\n"
            "[White \"Alpha\"]\n"
            "[Black \"Beta\"]\n"
            "[Result \"0-1\"]\n"
            "[GameNumber \"17\"]\n"
            "[TimeControl \"40/60+0.6\"]\n"
            "[PlyCount \"7\"]\n"
            "[OpeningFEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\"]\n"
            "\n"
            "1. e4 {book} e5 {book} 2. Nf3 {+0.35/18 1.25s} Nc6 {-0.20/17 0.80s}\n"
            "3. Bb5 {2.00s} a6 {-3M 0.01s} 4. Ba4 {?/5 0.50s} {White resigns} 0-1\n"
            "\n");
}

// The quotes and backslashes in the event and the names are escaped with a backslash in the tags.
// A start_fen with the Chess960 variant adds the Variant, SetUp and FEN tags. Because the two
// controls differ, each side gets its own tag, and per_move(1500) reads "1.5/move".
TEST(PgnWriterTest, Chess960GameFromAFenWithBlackToMove) {
  const std::string fen = "nbbrknrq/pppppppp/8/8/3P4/8/PPP1PPPP/NBBRKNRQ b KQkq - 0 23";
  PgnContext context;
  context.event = "Fischer \"960\" \\ open";
  context.site = "Lab";
  // With this setting Black's scores come out negated: d5's -15 prints "+0.15" and Qxd4's mate 4
  // prints "-4M". White's 0 prints "+0.00".
  context.white_pov = {false, true};
  // The pv follows the time inside the move's comment, as "pv d7d5 c2c4".
  context.pgn_pv = true;
  GameRecord record;
  record.setup.opening = opening_with_fen("chess960:1/1", fen);
  record.setup.game = 2;
  record.setup.round = 1;
  record.white = "Engine \"A\"";
  record.black = "B\\C";
  record.start_fen = fen;
  record.variant = VariantKind::Chess960;
  // EngineStall gives the "abandoned" tag. The closing comment is the reason's text, and the
  // detail "no output" does not appear in the game.
  record.result = result(GameOutcome::BlackWins, Termination::EngineStall, Color::White);
  record.result.detail = "no output";
  // The first move is Black's, so movetext opens "23..." from the FEN's fullmove field, and
  // White's reply is numbered 24.
  record.moves = {engine_move("d5", Color::Black, 1001, eval(-15, std::nullopt, 12, "d7d5 c2c4")),
                  engine_move("O-O", Color::White, 0, eval(0, std::nullopt, 9)),
                  engine_move("Qxd4", Color::Black, 3000, eval(std::nullopt, 4, 30))};
  record.final_fen = "nbbr1rk1/ppp1pppp/8/8/3q4/8/PPP1PPPP/NBBR1RKQ w - - 0 25";
  record.white_time_control = periods(std::nullopt, 10000, 100);
  record.black_time_control = TimeControl::per_move(1500);
  EXPECT_EQ(render(context, record),
            "[Event \"Fischer \\\"960\\\" \\\\ open\"]\n"
            "[Site \"Lab\"]\n"
            "[Date \"DATE\"]\n"
            "[Round \"1\"]\n"
            "[White \"Engine \\\"A\\\"\"]\n"
            "[Black \"B\\\\C\"]\n"
            "[Result \"0-1\"]\n"
            "[GameNumber \"2\"]\n"
            "[Variant \"Fischerandom\"]\n"
            "[SetUp \"1\"]\n"
            // The tag is rendered from the position: Chess960 castling by the rooks' files.
            "[FEN \"nbbrknrq/pppppppp/8/8/3P4/8/PPP1PPPP/NBBRKNRQ b GDgd - 0 23\"]\n"
            "[WhiteTimeControl \"10+0.1\"]\n"
            "[BlackTimeControl \"1.5/move\"]\n"
            "[PlyCount \"3\"]\n"
            "[Termination \"abandoned\"]\n"
            "\n"
            "23... d5 {+0.15/12 1.00s pv d7d5 c2c4} 24. O-O {+0.00/9 0.00s}\n"
            "Qxd4 {-4M/30 3.00s} {White's connection stalls} 0-1\n"
            "\n");
}

// A record whose result is never set reads as unterminated, with Result "*" and a Termination tag.
// Unlimited controls print "-". With no moves, the movetext is just the closing comment and "*".
TEST(PgnWriterTest, UnterminatedGameWithoutMoves) {
  GameRecord record;
  record.setup.game = 1;
  record.setup.round = 1;
  record.white = "A";
  record.black = "B";
  record.final_fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  record.white_time_control = TimeControl::unlimited();
  record.black_time_control = TimeControl::unlimited();
  EXPECT_EQ(render(default_context(), record),
            "[Event \"Vantorelle tournament\"]\n"
            "[Site \"?\"]\n"
            "[Date \"DATE\"]\n"
            "[Round \"1\"]\n"
            "[White \"A\"]\n"
            "[Black \"B\"]\n"
            "[Result \"*\"]\n"
            "[GameNumber \"1\"]\n"
            "[TimeControl \"-\"]\n"
            "[PlyCount \"0\"]\n"
            "[Termination \"unterminated\"]\n"
            "\n"
            "{Unterminated} *\n"
            "\n");
}

// Renders a bare record with the given result and returns the Termination tag's value, or an empty
// string when the tag is absent. The 14 skipped characters are the length of the search text
// `[Termination "`.
std::string termination_tag_of(const GameResult& result) {
  GameRecord record;
  record.result = result;
  std::string text = render_pgn_game(default_context(), record);
  std::size_t at = text.find("[Termination \"");
  if (at == std::string::npos) return "";
  at += 14;
  return text.substr(at, text.find('"', at) - at);
}

// The table covers all 22 reasons. Adjudications (max moves and operator decisions among them),
// time forfeit, rules infractions, abandonment and unterminated games get a tag. Rule endings,
// agreement, resignation, the flag-fall draw and a voided game get none.
TEST(PgnWriterTest, TerminationTagByReason) {
  const struct {
    Termination reason;
    GameOutcome outcome;
    std::string tag;
  } cases[] = {
      {Termination::Checkmate, GameOutcome::WhiteWins, ""},
      {Termination::Stalemate, GameOutcome::Draw, ""},
      {Termination::Repetition, GameOutcome::Draw, ""},
      {Termination::FiftyMoveRule, GameOutcome::Draw, ""},
      {Termination::SeventyFiveMoveRule, GameOutcome::Draw, ""},
      {Termination::FivefoldRepetition, GameOutcome::Draw, ""},
      {Termination::InsufficientMaterial, GameOutcome::Draw, ""},
      {Termination::DrawAgreement, GameOutcome::Draw, ""},
      {Termination::DrawAdjudication, GameOutcome::Draw, "adjudication"},
      {Termination::ResignAdjudication, GameOutcome::BlackWins, "adjudication"},
      {Termination::Resignation, GameOutcome::WhiteWins, ""},
      {Termination::TbAdjudication, GameOutcome::WhiteWins, "adjudication"},
      {Termination::MaxMoves, GameOutcome::Draw, "adjudication"},
      {Termination::TimeForfeit, GameOutcome::WhiteWins, "time forfeit"},
      {Termination::TimeForfeitDraw, GameOutcome::Draw, ""},
      {Termination::IllegalMove, GameOutcome::BlackWins, "rules infraction"},
      {Termination::ProtocolViolation, GameOutcome::BlackWins, "rules infraction"},
      {Termination::EngineCrash, GameOutcome::WhiteWins, "abandoned"},
      {Termination::EngineStall, GameOutcome::WhiteWins, "abandoned"},
      {Termination::OperatorDecision, GameOutcome::Draw, "adjudication"},
      {Termination::Voided, GameOutcome::Unterminated, ""},
      {Termination::Unterminated, GameOutcome::Unterminated, "unterminated"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(termination_tag_of(result(c.outcome, c.reason)), c.tag) << termination_name(c.reason);
  }
}

// A result a trusted engine claimed in its own words is the engine's, not an adjudication: it has
// no Termination tag. One without words reads as an adjudication and keeps its tag, and a "*"
// claim leaves the game unterminated.
TEST(PgnWriterTest, ATrustedClaimInItsOwnWordsIsNoAdjudication) {
  // The same ResignAdjudication result has no tag when words follow "trusted result claim:" and
  // keeps "adjudication" when the detail stops before a colon. An Unterminated reason keeps its
  // own tag whatever the words.
  const struct {
    GameResult result;
    std::string tag;
  } cases[] = {
      {{GameOutcome::Draw, Termination::DrawAdjudication, std::nullopt,
        "trusted result claim: Draw"},
       ""},
      {{GameOutcome::WhiteWins, Termination::ResignAdjudication, Color::Black,
        "trusted result claim: Checkmate"},
       ""},
      {{GameOutcome::WhiteWins, Termination::ResignAdjudication, Color::Black,
        "trusted result claim"},
       "adjudication"},
      {{GameOutcome::Unterminated, Termination::Unterminated, std::nullopt,
        "trusted result claim: Aborted"},
       "unterminated"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(termination_tag_of(c.result), c.tag) << *c.result.detail;
  }
}

// A forfeit's closing comment says why the game was not played, the reason made fit for a comment;
// an operator's decision after moves, or without a reason, keeps the bare text.
TEST(PgnWriterTest, AForfeitsClosingCommentGivesItsReason) {
  // Here a forfeit is an operator decision with no moves. Its detail follows "not played:", with
  // braces turned to parentheses and the control byte dropped so the comment stays closed.
  const struct {
    const char* what;
    bool moves;
    std::optional<std::string> detail;
    std::string ending;
  } cases[] = {
      {"forfeit", false, "Beta does not support variant {fischerandom}\x1b",
       "{Adjudicated by operator, not played: Beta does not support variant (fischerandom)} 1-0"},
      {"forfeit without a reason", false, std::nullopt, "{Adjudicated by operator} 1-0"},
      {"decided after moves", true, "stopped by the operator", "{Adjudicated by operator} 1-0"},
  };
  // Newlines become spaces so the ending can be matched as one string. The game ends with its
  // result line and a blank line, which gives the two trailing spaces.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GameRecord record;
    record.result = result(GameOutcome::WhiteWins, Termination::OperatorDecision, Color::Black);
    record.result.detail = c.detail;
    if (c.moves) record.moves.push_back(book_move("e4", Color::White));
    std::string text = render_pgn_game(default_context(), record);
    std::ranges::replace(text, '\n', ' ');
    EXPECT_TRUE(text.ends_with(c.ending + "  ")) << text;
  }
}

// The board's result stands in the Result tag; the Armageddon tag and the closing comment say that
// the standings count a draw as Black's win, so the record alone rebuilds them.
TEST(PgnWriterTest, AnArmageddonGameIsMarkedByATagAndItsClosingComment) {
  // What is added follows the ending text. After a draw it says the draw counts as Black's win;
  // after a decisive result only ", armageddon" is added.
  const struct {
    GameOutcome outcome;
    Termination reason;
    const char* ending;
  } cases[] = {
      {GameOutcome::Draw, Termination::MaxMoves,
       "{Draw by maximum game length, armageddon: the draw counts as a win for Black} 1/2-1/2"},
      {GameOutcome::WhiteWins, Termination::Checkmate, "{White mates, armageddon} 1-0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ending);
    GameRecord record;
    record.setup.armageddon = true;
    record.result = result(c.outcome, c.reason);
    record.moves.push_back(book_move("e4", Color::White));
    std::string text = render_pgn_game(default_context(), record);
    EXPECT_NE(text.find("[Armageddon \"1\"]\n"), std::string::npos) << text;
    std::ranges::replace(text, '\n', ' ');
    EXPECT_TRUE(text.ends_with(std::string(c.ending) + "  ")) << text;
    // Clearing the flag on the same record shows that the tag and the addition come from that flag
    // alone.
    record.setup.armageddon = false;
    EXPECT_EQ(render_pgn_game(default_context(), record).find("Armageddon"), std::string::npos);
  }
}

// The first move number comes from the FEN's fullmove field when it parses, and a leading plus is
// accepted ("+7" gives 7). A missing field, "x9", or 4294967296 (one past the 32-bit unsigned
// maximum) falls back to 1. When Black moves first, the first number is written "N...".
TEST(PgnWriterTest, MoveNumbersFollowTheStartFen) {
  const struct {
    std::optional<std::string> fen;
    Color first_side;
    std::string movetext;
  } cases[] = {
      {std::nullopt, Color::White, "1. a {book} b {book} 2. c {book}"},
      {"8/8/8/8/8/8/8/K1k5 w - - 0 +7", Color::White, "7. a {book} b {book} 8. c {book}"},
      {"8/8/8/8/8/8/8/K1k5 b - - 0 23", Color::Black, "23... a {book} 24. b {book} c {book}"},
      {"8/8/8/8/8/8/8/K1k5 b - -", Color::Black, "1... a {book} 2. b {book} c {book}"},
      {"8/8/8/8/8/8/8/K1k5 w - - 0 x9", Color::White, "1. a {book} b {book} 2. c {book}"},
      {"8/8/8/8/8/8/8/K1k5 w - - 0 4294967296", Color::White, "1. a {book} b {book} 2. c {book}"},
  };
  for (const auto& c : cases) {
    GameRecord record;
    record.start_fen = c.fen;
    // Voided gives the fixed closing {Voided by operator} *, so only the moves differ between
    // cases.
    record.result = result(GameOutcome::Unterminated, Termination::Voided);
    Color side = c.first_side;
    // Sides alternate from the side the FEN puts to move, so the records agree with the numbering
    // the writer derives.
    for (const char* san : {"a", "b", "c"}) {
      record.moves.push_back(book_move(san, side));
      side = opposite(side);
    }
    std::string text = render_pgn_game(default_context(), record);
    // Everything after the first blank line is the movetext.
    std::string movetext = text.substr(text.find("\n\n") + 2);
    EXPECT_EQ(movetext, c.movetext + " {Voided by operator} *\n\n") << c.fen.value_or("start");
  }
}

// A book's FEN may be spaced with tabs and runs of blanks, name an en-passant square no capture
// can use, or leave out its counters: the tag shows the FEN of the position itself, which every
// PGN reader takes.
TEST(PgnWriterTest, TheFenTagIsRenderedFromThePosition) {
  const struct {
    const char* name;
    std::string given;
    std::string tag;
  } cases[] = {
      {"a tab and two blanks", "4k3/8/8/8/8/8/8/4K2R\tw  K - 3 40",
       "4k3/8/8/8/8/8/8/4K2R w K - 3 40"},
      {"an en-passant square no pawn can take",
       "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
       "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"},
      {"four fields", "4k3/8/8/8/8/8/8/4K3 b - -", "4k3/8/8/8/8/8/8/4K3 b - - 0 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameRecord record;
    record.start_fen = c.given;
    record.setup.opening = opening_with_fen("book.pgn:1", c.given);
    record.result = result(GameOutcome::Unterminated, Termination::Voided);
    const std::string text = render_pgn_game(default_context(), record);
    EXPECT_NE(text.find("[FEN \"" + c.tag + "\"]\n"), std::string::npos) << text;
    // A FEN tab must not survive anywhere in the game, tags included; the tag shows single spaces
    // and adds "0 1" when the counters are missing.
    EXPECT_EQ(text.find('\t'), std::string::npos) << text;
  }
}

// White's scores print as given and Black's are negated: e5's -120 shows "+1.20" and Ke7's mate -2
// shows "+2M". Times round to hundredths, so 999 ms prints "1.00s" and 5 ms prints "0.01s". The pv
// "x" is absent because pgn_pv is off.
TEST(PgnWriterTest, WhitePovNegatesOnlyBlackScores) {
  GameRecord record;
  record.result = result(GameOutcome::Unterminated, Termination::Voided);
  record.moves = {engine_move("e4", Color::White, 1234, eval(-120, std::nullopt, 3)),
                  engine_move("e5", Color::Black, 5, eval(-120, std::nullopt, 3)),
                  engine_move("Qh5", Color::White, 0, eval(std::nullopt, -2, std::nullopt)),
                  engine_move("Ke7", Color::Black, 999, eval(std::nullopt, -2, std::nullopt, "x"))};
  PgnContext both_pov;
  both_pov.white_pov = {true, true};
  std::string text = render_pgn_game(both_pov, record);
  EXPECT_NE(
      text.find("1. e4 {-1.20/3 1.23s} e5 {+1.20/3 0.01s} 2. Qh5 {-2M 0.00s} Ke7 {+2M 1.00s}"),
      std::string::npos)
      << text;
}

// wrap_movetext keeps the open line in line and appends finished lines, each ending in a newline,
// to output. The result lists the finished lines followed by the line still open.
std::vector<std::string> lines_after(std::string line, const std::vector<std::string>& pieces) {
  std::string output;
  for (const std::string& piece : pieces) wrap_movetext(output, line, piece);
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < output.size();) {
    std::size_t end = output.find('\n', start);
    lines.push_back(output.substr(start, end - start));
    start = end + 1;
  }
  lines.push_back(line);
  return lines;
}

// A piece joins the open line after a space if the line stays within 80 columns. 75 x's plus "
// abcd" makes 80 and fits; " abcde" would make 81, so it starts a new line.
TEST(PgnWriterTest, MovetextWrapsAtEightyColumns) {
  const std::string line75(75, 'x');
  EXPECT_EQ(lines_after(line75, {"abcde"}), (std::vector<std::string>{line75, "abcde"}));
  EXPECT_EQ(lines_after(line75, {"abcd"}), (std::vector<std::string>{line75 + " abcd"}));
  // On an empty line the piece is taken without a leading space.
  EXPECT_EQ(lines_after("", {"abcd"}), (std::vector<std::string>{"abcd"}));

  // 81 characters with spaces: broken at every space, the parts filling lines as usual.
  const std::string words =
      std::string(40, 'a') + " " + std::string(30, 'b') + " " + std::string(9, 'c');
  ASSERT_EQ(words.size(), 81u);
  // A piece longer than 80 is split at its spaces and the words fill lines as usual. "1. " plus 40
  // a's, a space and 30 b's makes 74 columns, and the 9 c's would reach 84, so they start the next
  // line.
  EXPECT_EQ(lines_after("1.", {words}),
            (std::vector<std::string>{"1. " + std::string(40, 'a') + " " + std::string(30, 'b'),
                                      std::string(9, 'c')}));
  const std::string eighty = std::string(40, 'a') + " " + std::string(39, 'b');
  // A piece of exactly 80 characters fits one line and is not split at its space.
  EXPECT_EQ(lines_after("", {eighty}), (std::vector<std::string>{eighty}));
  const std::string unbroken(90, 'z');
  // A spaceless piece over 80 columns takes a line of its own, and the next piece starts a new
  // line after it.
  EXPECT_EQ(lines_after("e4", {unbroken, "e5"}), (std::vector<std::string>{"e4", unbroken, "e5"}));
}

// The first append creates out/games, and the file then holds both games in order, byte for byte
// as render_pgn_game gives them. Appending to the directory itself fails with an Io error.
TEST(PgnWriterTest, AppendingCreatesTheDirectoryAndKeepsEarlierGames) {
  testing::TempDir dir;
  const auto path = dir.path() / "out" / "games" / "run.pgn";
  GameRecord first;
  first.setup.game = 1;
  GameRecord second;
  second.setup.game = 2;
  ASSERT_TRUE(append_pgn_game(path, default_context(), first));
  ASSERT_TRUE(append_pgn_game(path, default_context(), second));
  std::ifstream in(path);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all,
            render_pgn_game(default_context(), first) + render_pgn_game(default_context(), second));

  auto refused = append_pgn_game(dir.path(), default_context(), first);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), CoreError::Kind::Io);
}

// A failed append says which file or directory it was working on, above the system's error.
TEST(PgnWriterTest, FailedAppendNamesItsPath) {
  testing::TempDir dir;
  std::ofstream(dir.path() / "plain") << "not a directory";
  const std::string root = dir.path().string();
  struct Case {
    std::string name;
    std::filesystem::path path;
    std::string context;
    std::string os_error;
  };
  // Each case fails at a different step: writing to a device that reports no space, opening a
  // directory as a file, and creating a directory under a regular file. The first two name the
  // file in their context, and the last names the directory it tried to create.
  const std::vector<Case> cases = {
      {"disk full", "/dev/full", "appending to /dev/full", "No space left on device (os error 28)"},
      {"a directory", dir.path(), "appending to " + root, "Is a directory (os error 21)"},
      {"parent is a file", dir.path() / "plain" / "run.pgn",
       "creating directory " + root + "/plain", "Not a directory (os error 20)"},
  };
  for (const Case& c : cases) {
    // An empty record is enough, as the failure comes from the path alone.
    auto failed = append_pgn_game(c.path, default_context(), GameRecord{});
    ASSERT_FALSE(failed) << c.name;
    EXPECT_EQ(failed.error().contexts(), std::vector<std::string>{c.context}) << c.name;
    ASSERT_NE(failed.error().io_error(), nullptr) << c.name;
    EXPECT_EQ(failed.error().io_error()->display(), c.os_error) << c.name;
  }
}

}  // namespace
}  // namespace vantorelle

namespace vantorelle {
namespace {

// Engine text cannot end or open a comment, nor carry bytes a PGN reader refuses: the game reads
// back with its own moves only, and the text keeps its words.
TEST(PgnWriterTest, EngineTextStaysAReadableComment) {
  using namespace std::string_literals;
  // Braces become parentheses and invalid UTF-8 bytes become U+FFFD. Line breaks and tabs become
  // spaces, so "\r\n" gives two. NUL and other control characters, DEL and C1 included, are
  // dropped.
  const struct {
    const char* name;
    std::string pv;
    std::string shown;
  } cases[] = {
      {"closing brace", "e2e4 } Qh5 e7e5", "pv e2e4 ) Qh5 e7e5"},
      {"opening brace", "e2e4 { e7e5", "pv e2e4 ( e7e5"},
      {"both", "{Nf3} }{", "pv (Nf3) )("},
      {"NUL and bytes that are not UTF-8", "e2e4 \xff\xfe\0junk"s, "pv e2e4 \uFFFD\uFFFDjunk"},
      {"line breaks and tabs", "e2e4\ne7e5\tg1f3\r\n[Event \"x\"]",
       "pv e2e4 e7e5 g1f3  [Event \"x\"]"},
      {"other control characters", "e2e4\x01\x1b[31m\x7f\u0085\u009F e7e5", "pv e2e4[31m e7e5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PgnContext context;
    context.pgn_pv = true;
    GameRecord record;
    record.result = result(GameOutcome::Unterminated, Termination::Voided);
    record.moves = {engine_move("e4", Color::White, 10, eval(20, std::nullopt, 5, c.pv)),
                    engine_move("e5", Color::Black, 10, eval(-20, std::nullopt, 5, c.pv))};
    const std::string text = render_pgn_game(context, record);
    // Matching with the closing brace shows the pv ends the move's comment rather than being cut
    // off inside it.
    EXPECT_NE(text.find(c.shown + "}"), std::string::npos) << text;
    // The strict reader finds one game with exactly the two moves, so no pv text escaped into
    // movetext or tags.
    const auto games = testing_pgn::read_strict_pgn(text);
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].moves, (std::vector<std::string>{"e4", "e5"}));
  }
}

// A tag value keeps its escapes and loses the control characters that would end its line.
TEST(PgnWriterTest, TagValuesAreEscapedAndKeepToTheirLine) {
  using namespace std::string_literals;
  // The newline before the injected Result becomes a space and \x01 is dropped, so the text stays
  // inside the Event value and Result remains "*". The tab after Pal becomes a space and the NUL
  // in Black is dropped. Quotes and backslashes are escaped and read back as written.
  PgnContext context = default_context();
  context.event = "Cup\n[Result \"1-0\"]\x01"s;
  GameRecord record;
  record.white = "Al \"The\" Pal\t";
  record.black = "B\\ot\0"s;
  record.result = result(GameOutcome::Unterminated, Termination::Voided);
  const std::string text = render_pgn_game(context, record);
  const auto games = testing_pgn::read_strict_pgn(text);
  ASSERT_EQ(games.size(), 1u);
  const PgnGame& game = games[0];
  ASSERT_TRUE(game.tag("Event") && game.tag("White") && game.tag("Black"));
  EXPECT_EQ(*game.tag("Event"), "Cup [Result \"1-0\"]");
  EXPECT_EQ(*game.tag("White"), "Al \"The\" Pal ");
  EXPECT_EQ(*game.tag("Black"), "B\\ot");
  EXPECT_EQ(*game.tag("Result"), "*");
}

}  // namespace
}  // namespace vantorelle
