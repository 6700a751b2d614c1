/*
 * Checks the names, texts and JSON form of a game's result, and of the eval and opening records.
 * Termination values are walked by index, so the case table pins the enum's order as well as each
 * reason's name and text. termination_side chooses the side a result's text names. Records are
 * written compactly with write_json and read back by read_game_result, read_eval_info and
 * read_opening_info. These readers allow fields in any order, unknown keys and an array form, and
 * report failures with a message ending in line and column.
 */
#include "records/game_result.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vantorelle {
namespace {

TEST(GameResultText, EveryReasonInOrder) {
  // Index, JSON name and text with White as the side given.
  struct Case {
    // The name is the snake_case form that JSON uses, and the text is what termination_text gives
    // with White as the side.
    const char* name;
    const char* text;
  };
  const Case cases[] = {
      {"checkmate", "Black mates"},
      {"stalemate", "Stalemate"},
      {"repetition", "Draw by 3-fold repetition"},
      {"fifty_move_rule", "Draw by fifty moves rule"},
      {"seventy_five_move_rule", "Draw by 75 moves rule"},
      {"fivefold_repetition", "Draw by 5-fold repetition"},
      {"insufficient_material", "Draw by insufficient mating material"},
      {"draw_agreement", "Draw by agreement"},
      {"draw_adjudication", "Draw by adjudication"},
      {"resign_adjudication", "White resigns by adjudication"},
      {"resignation", "White resigns"},
      {"tb_adjudication", "Adjudicated by tablebase"},
      {"max_moves", "Draw by maximum game length"},
      {"time_forfeit", "White loses on time"},
      {"time_forfeit_draw", "Draw: White flagged, opponent cannot mate"},
      {"illegal_move", "White made an illegal move"},
      {"protocol_violation", "White violated the protocol"},
      {"engine_crash", "White's connection terminates"},
      {"engine_stall", "White's connection stalls"},
      {"operator_decision", "Adjudicated by operator"},
      {"voided", "Voided by operator"},
      {"unterminated", "Unterminated"},
  };
  // The count guards the cast in the loop. With 22 rows the last index is 21, Unterminated, and a
  // reason added without a row fails here instead of going untested.
  ASSERT_EQ(std::size(cases), 22U);
  for (size_t i = 0; i < std::size(cases); ++i) {
    auto reason = static_cast<Termination>(i);
    EXPECT_EQ(termination_name(reason), cases[i].name);
    // The side passed is the losing one. Reasons that name nobody ignore it ("Stalemate"), while
    // checkmate names that side's opponent as the mater.
    EXPECT_EQ(termination_text(reason, Color::White), cases[i].text);
  }
  EXPECT_EQ(termination_text(Termination::Checkmate, Color::Black), "White mates");
  // With no side known the name prints as a question mark, for checkmate and resignation alike.
  EXPECT_EQ(termination_text(Termination::Checkmate, std::nullopt), "? mates");
  EXPECT_EQ(termination_text(Termination::Resignation, std::nullopt), "? resigns");
  EXPECT_EQ(termination_text(Termination::TimeForfeit, Color::Black), "Black loses on time");
}

// termination_side takes loser_at_fault when it is set. For checkmate without one, it takes the
// side the outcome shows losing, so WhiteWins with no loser reads "White mates". A drawn
// resignation with no loser has no side to name.
TEST(GameResultText, SideNamedByAResult) {
  struct Case {
    GameResult result;
    const char* text;
  };
  const Case cases[] = {
      {{GameOutcome::BlackWins, Termination::TimeForfeit, Color::White, {}}, "White loses on time"},
      {{GameOutcome::WhiteWins, Termination::Checkmate, {}, {}}, "White mates"},
      {{GameOutcome::BlackWins, Termination::Checkmate, {}, {}}, "Black mates"},
      {{GameOutcome::Draw, Termination::DrawAdjudication, {}, {}}, "Draw by adjudication"},
      {{GameOutcome::Draw, Termination::TimeForfeitDraw, Color::Black, {}},
       "Draw: Black flagged, opponent cannot mate"},
      {{GameOutcome::Draw, Termination::Resignation, {}, {}}, "? resigns"},
      {{GameOutcome::WhiteWins, Termination::EngineCrash, Color::Black, "exit 139"},
       "Black's connection terminates"},
  };
  for (const auto& c : cases) {
    // Only the reason and the chosen side reach the text, so the crash detail "exit 139" does not
    // appear.
    EXPECT_EQ(termination_text(c.result.reason, termination_side(c.result)), c.text);
  }
}

TEST(GameResultText, NamesAndPgnStrings) {
  EXPECT_EQ(pgn_result(GameOutcome::WhiteWins), "1-0");
  EXPECT_EQ(pgn_result(GameOutcome::BlackWins), "0-1");
  EXPECT_EQ(pgn_result(GameOutcome::Draw), "1/2-1/2");
  EXPECT_EQ(pgn_result(GameOutcome::Unterminated), "*");
  EXPECT_EQ(game_outcome_name(GameOutcome::WhiteWins), "white_wins");
  EXPECT_EQ(game_outcome_name(GameOutcome::BlackWins), "black_wins");
  EXPECT_EQ(game_outcome_name(GameOutcome::Draw), "draw");
  EXPECT_EQ(game_outcome_name(GameOutcome::Unterminated), "unterminated");
  EXPECT_EQ(color_name(Color::White), "white");
  EXPECT_EQ(color_name(Color::Black), "black");
}

// Every other optional stays empty, so the written JSON holds the depth key alone.
EvalInfo depth_only(uint32_t depth) {
  EvalInfo e;
  e.depth = depth;
  return e;
}

EvalInfo mate_only(int32_t mate) {
  EvalInfo e;
  e.mate = mate;
  return e;
}

// Writes a record through json::Writer into one string with no whitespace between tokens, so the
// expected text can be compared exactly.
template <typename T>
std::string compact(const T& record) {
  std::string out;
  json::Writer w(out);
  write_json(w, record);
  return out;
}

// GameResult writes all four keys, with null for an empty optional. EvalInfo and OpeningInfo leave
// empty fields out entirely, so an empty EvalInfo becomes {}.
TEST(GameResultJson, Golden) {
  EXPECT_EQ(compact(GameResult{GameOutcome::Draw, Termination::Repetition, {}, {}}),
            R"({"outcome":"draw","reason":"repetition","loser_at_fault":null,"detail":null})");
  // The newline and double quotes in the detail come out as JSON escapes, while the single quotes
  // pass unchanged.
  EXPECT_EQ(compact(GameResult{GameOutcome::WhiteWins, Termination::IllegalMove, Color::Black,
                               "illegal move 'e2e5'\n\"x\""}),
            R"({"outcome":"white_wins","reason":"illegal_move","loser_at_fault":"black",)"
            R"("detail":"illegal move 'e2e5'\n\"x\""})");
  EXPECT_EQ(compact(EvalInfo{}), "{}");
  EXPECT_EQ(compact(depth_only(12)), R"({"depth":12})");
  // The node count is the largest 64-bit unsigned value and must print exactly. The eighth
  // initializer is left empty and so writes no key.
  EXPECT_EQ(compact(EvalInfo{-35, -3, 20, 31, 18446744073709551615ULL, 1500, "e2e4 e7e5", {}}),
            R"({"score_cp":-35,"mate":-3,"depth":20,"seldepth":31,)"
            R"("nodes":18446744073709551615,"time_ms":1500,"pv":"e2e4 e7e5"})");
  EXPECT_EQ(compact(OpeningInfo{7, "book.epd", {}, {}}), R"({"index":7,"source":"book.epd"})");
  EXPECT_EQ(compact(OpeningInfo{0, "a.pgn", "8/8/8/8/8/8/8/K6k w - - 0 1", "1. e4 e5"}),
            R"({"index":0,"source":"a.pgn","fen":"8/8/8/8/8/8/8/K6k w - - 0 1",)"
            R"("san_line":"1. e4 e5"})");
}

// On a parse failure this records a test failure and returns a default Value, so the caller's
// comparison still runs and fails visibly.
json::Value parsed(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? *v : json::Value();
}

TEST(GameResultJson, ReadsBackWhatIsWritten) {
  const GameResult results[] = {
      {GameOutcome::Draw, Termination::Repetition, {}, {}},
      {GameOutcome::BlackWins, Termination::EngineStall, Color::White, "no move within budget"},
      {GameOutcome::Unterminated, Termination::Unterminated, {}, ""},
  };
  // Each result is written, parsed and read back, and must compare equal. The third has an empty
  // but present detail, which equality keeps apart from a missing one.
  for (const auto& r : results) EXPECT_EQ(read_game_result(parsed(compact(r))), r);
  // mate_only(2) covers one field set with the rest empty. The last eval sets all eight fields,
  // including the one written as null-free in the golden test.
  const EvalInfo evals[] = {{}, mate_only(2), {-35, -3, 20, 31, 99, 1500, "e2e4", 4200}};
  for (const auto& e : evals) EXPECT_EQ(read_eval_info(parsed(compact(e))), e);
  const OpeningInfo openings[] = {{7, "book.epd", {}, {}}, {1, "x", "fen", "1. d4"}};
  for (const auto& o : openings) EXPECT_EQ(read_opening_info(parsed(compact(o))), o);
}

// Keys are accepted in any order, unknown keys are skipped, and null counts as absent. An outcome
// written as a one-key object with a null value, {"draw":null}, reads as that variant. The
// four-element array form reads its fields in declaration order.
TEST(GameResultJson, LenientWhereTheFormAllows) {
  GameResult draw{GameOutcome::Draw, Termination::DrawAgreement, {}, {}};
  EXPECT_EQ(read_game_result(parsed(R"({"reason":"draw_agreement","outcome":"draw"})")), draw);
  EXPECT_EQ(
      read_game_result(parsed(
          R"({"extra":[1],"outcome":{"draw":null},"reason":"draw_agreement","detail":null})")),
      draw);
  EXPECT_EQ(read_game_result(parsed(R"(["draw","draw_agreement",null,null])")), draw);
  EXPECT_EQ(read_game_result(parsed(R"(["black_wins","time_forfeit","white","slow"])")),
            (GameResult{GameOutcome::BlackWins, Termination::TimeForfeit, Color::White, "slow"}));
  // A null pv reads as no pv and the unknown key is skipped, so the result equals depth_only(12).
  EXPECT_EQ(read_eval_info(parsed(R"({"depth":12,"pv":null,"unknown":"x"})")), depth_only(12));
  EXPECT_EQ(read_opening_info(parsed(R"({"source":"s","index":3,"fen":null})")),
            (OpeningInfo{3, "s", {}, {}}));
}

// The column is where reading stopped. For {"outcome":"draw"} the value "draw" ends at column 17,
// where the missing reason is reported. For an unknown variant it is the end of the bad string, as
// with "timeout" ending at column 36.
TEST(GameResultJson, ReadingFailures) {
  struct Case {
    const char* text;
    json::Expected<GameResult> (*read)(const json::Value&);
    const char* message;
  };
  // Naming the reader lets the table hold it next to the lambdas that adapt the other two readers
  // to the same function type.
  auto result = read_game_result;
  const Case cases[] = {
      {R"({"outcome":"draw"})", result, "missing field `reason` at line 1 column 17"},
      {R"({"reason":"draw_agreement"})", result, "missing field `outcome` at line 1 column 26"},
      {R"({"outcome":"draw","reason":"timeout"})", result,
       "unknown variant `timeout`, expected one of `checkmate`, `stalemate`, `repetition`, "
       "`fifty_move_rule`, `seventy_five_move_rule`, `fivefold_repetition`, "
       "`insufficient_material`, `draw_agreement`, `draw_adjudication`, `resign_adjudication`, "
       "`resignation`, `tb_adjudication`, `max_moves`, `time_forfeit`, `time_forfeit_draw`, "
       "`illegal_move`, `protocol_violation`, `engine_crash`, `engine_stall`, "
       "`operator_decision`, `voided`, `unterminated` at line 1 column 36"},
      {R"({"outcome":"White_wins","reason":"checkmate"})", result,
       "unknown variant `White_wins`, expected one of `white_wins`, `black_wins`, `draw`, "
       "`unterminated` at line 1 column 23"},
      {R"({"outcome":1,"reason":"checkmate"})", result,
       "invalid type: integer `1`, expected enum GameOutcome at line 1 column 12"},
      {R"({"outcome":"draw","reason":"stalemate","loser_at_fault":"none"})", result,
       "unknown variant `none`, expected `white` or `black` at line 1 column 62"},
      {R"({"outcome":"draw","reason":"stalemate","detail":7})", result,
       "invalid type: integer `7`, expected a string at line 1 column 49"},
      {R"({"outcome":"draw","outcome":"draw","reason":"stalemate"})", result,
       "duplicate field `outcome` at line 1 column 27"},
      {R"(["draw","stalemate",null])", result,
       "invalid length 3, expected struct GameResult with 4 elements at line 1 column 24"},
      {R"("draw")", result,
       "invalid type: string \"draw\", expected struct GameResult at line 1 column 6"},
      {R"({"depth":-1})",
       [](const json::Value& v) -> json::Expected<GameResult> {
         // A success would fail the case's ASSERT_FALSE, so the GameResult returned on success
         // carries no meaning. Only the error is passed on.
         auto e = read_eval_info(v);
         if (!e) return std::unexpected(e.error());
         return GameResult{};
       },
       "invalid value: integer `-1`, expected u32 at line 1 column 11"},
      {R"({"index":1})",
       [](const json::Value& v) -> json::Expected<GameResult> {
         auto o = read_opening_info(v);
         if (!o) return std::unexpected(o.error());
         return GameResult{};
       },
       "missing field `source` at line 1 column 10"},
      {R"([1,2])",
       [](const json::Value& v) -> json::Expected<GameResult> {
         // In array form the first element is the index and the second the source, so the integer
         // 2 at column 4 is rejected where a string is expected.
         auto o = read_opening_info(v);
         if (!o) return std::unexpected(o.error());
         return GameResult{};
       },
       "invalid type: integer `2`, expected a string at line 1 column 4"},
  };
  for (const auto& c : cases) {
    // A repeated key already fails in the reader.
    auto v = json::parse(c.text);
    // A parse error becomes the case's error directly, so the duplicate-key case is checked by the
    // same message comparison as the reader errors.
    auto r = v ? c.read(*v) : std::unexpected(v.error());
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().to_string(), c.message) << c.text;
  }
}

}  // namespace
}  // namespace vantorelle
