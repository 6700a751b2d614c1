// The CECP texts: feature lines, option features, time-control commands and thinking lines.
#include "engine/cecp_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantorelle {
namespace {

using Pairs = std::vector<FeaturePair>;

// A tab is not a separator, so "1\tb=2" stays one value. A quote opened and never closed runs to
// the end of the line and swallows the items that follow it.
TEST(CecpFeatureLine, SplitsPairsAtUnquotedSpaces) {
  struct Case {
    std::string text;
    Pairs pairs;
  };
  const Case cases[] = {
      {R"(ping=1 myname="Deep Thought 2" done=1)",
       {{"ping", "1"}, {"myname", "Deep Thought 2"}, {"done", "1"}}},
      // A further "=" belongs to the value; an item without "=" or key is dropped.
      {R"(option="Hash -spin 64 1 4096" x=a=b lonely =5 y=)",
       {{"option", "Hash -spin 64 1 4096"}, {"x", "a=b"}, {"y", ""}}},
      // Only the plain space separates; quotes anywhere in the value toggle.
      {"a=1\tb=2  c=x\"y z\"w", {{"a", "1\tb=2"}, {"c", "xy zw"}}},
      {R"(myname="unterminated quote ping=1)", {{"myname", "unterminated quote ping=1"}}},
      {"", {}},
  };
  // Each case is checked on its own, and the input text is streamed so a failure names it.
  for (const auto& c : cases) EXPECT_EQ(parse_feature_line(c.text), c.pairs) << c.text;
}

// Per the cases, "-file" and "-path" both read as string options and "-slider" reads as spin. A
// bound that is not a number, like the "x" maximum, stays absent rather than failing the whole
// option.
TEST(CecpOptionFeature, ReadsTypesDefaultsBoundsAndChoices) {
  struct Case {
    std::string value;
    // Absent means the value must be refused, as for a type word without its leading dash.
    std::optional<UciOption> option;
  };
  // In the "Odd" combo, the empty choice between the two separators is dropped. Leading stars are
  // stripped from a choice ("**b" gives "b"), and the run of spaces inside it collapses to one.
  const Case cases[] = {
      {"\"Hash -spin 64 1 4096\"", UciOption{"Hash", "spin", "64", 1, 4096, {}}},
      {"Style -combo *Normal /// Solid",
       UciOption{"Style", "combo", "*Normal", {}, {}, {"Normal", "Solid"}}},
      {"Book File -file book.bin", UciOption{"Book File", "string", "book.bin", {}, {}, {}}},
      {"Dir -path .", UciOption{"Dir", "string", ".", {}, {}, {}}},
      {"Dummy Slider -slider 20 0 x", UciOption{"Dummy Slider", "spin", "20", 0, {}, {}}},
      {"Clear Hash -button", UciOption{"Clear Hash", "button", {}, {}, {}, {}}},
      {"Resign -check 0", UciOption{"Resign", "check", "0", {}, {}, {}}},
      {"Odd -combo a ///  /// **b  c", UciOption{"Odd", "combo", "a", {}, {}, {"a", "b c"}}},
      {"NoDash spin 1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_option_feature(c.value), c.option) << c.value;
}

// The period argument picks which session of a multi-session control is announced.
TEST(CecpTimeCommand, AnnouncesEachFormOfTimeControl) {
  struct Case {
    TimeControl tc;
    std::size_t period;
    std::optional<std::string> line;
    // Set only when a per-move time had to be rounded up to whole seconds: 2500 ms gives "st 3"
    // and reports 3, while exactly 3000 ms reports nothing.
    std::optional<std::uint64_t> rounded;
  };
  using P = TimeControlPeriod;
  // Two sessions: 40 moves in 5400000 ms (90 minutes) with a 30000 ms (30 s) increment, then the
  // rest of the game in 150000 ms (2:30) with a 100 ms (0.1 s) increment.
  auto two = TimeControl::sessions({P{40, 5400000, 30000}, P{std::nullopt, 150000, 100}});
  // Period 7 is past both sessions and is announced as the last one. Base times are written in
  // whole seconds, dropped below the minute: 61500 ms gives "1:01", 60999 ms gives "1", and 500 ms
  // gives "0".
  const Case cases[] = {
      {TimeControl::unlimited(), 0, std::nullopt, std::nullopt},
      {TimeControl::per_move(2500), 0, "st 3", 3},
      {TimeControl::per_move(3000), 0, "st 3", std::nullopt},
      {TimeControl::per_move(1), 0, "st 1", 1},
      {two, 0, "level 40 90 30", std::nullopt},
      {two, 1, "level 0 2:30 0.1", std::nullopt},
      {two, 7, "level 0 2:30 0.1", std::nullopt},
      {TimeControl::sessions({P{std::nullopt, 61500, 1500}}), 0, "level 0 1:01 1.5", std::nullopt},
      {TimeControl::sessions({P{std::nullopt, 30000, 2000}}), 0, "level 0 0:30 2", std::nullopt},
      {TimeControl::sessions({P{std::nullopt, 500, 0}}), 0, "level 0 0 0", std::nullopt},
      {TimeControl::sessions({P{std::nullopt, 60999, 0}}), 0, "level 0 1 0", std::nullopt},
  };
  for (const auto& c : cases) {
    auto command = cecp_time_command(c.tc, c.period);
    // An ASSERT here stops the test before the dereference below can touch a command that was
    // wrongly absent.
    ASSERT_EQ(command.has_value(), c.line.has_value());
    if (!command) continue;
    EXPECT_EQ(command->line, *c.line);
    EXPECT_EQ(command->rounded_seconds, c.rounded) << *c.line;
  }
}

// Fields are depth, score, time, nodes and PV, with the time in centiseconds: 150 becomes 1500 ms.
TEST(CecpThinkingLine, ReadsDepthScoreTimeNodesAndPv) {
  auto eval = parse_thinking_line("12 +35 150 123456 e2e4 e7e5", std::nullopt);
  ASSERT_TRUE(eval);
  EXPECT_EQ(*eval, (EvalInfo{35, {}, 12, {}, 123456, 1500, "e2e4 e7e5", {}}));
  struct Case {
    std::string line;
    std::optional<std::int32_t> score_cp;
    std::optional<std::int32_t> mate;
  };
  // Scores near 100000 are mates counted in plies from 100000 and rounded up to moves. So 99994 is
  // 6 plies, mate in 3, and 90000 is 10000 plies, mate in 5000. The value 89999 is the first that
  // stays centipawns. Scores beyond the range, 120000 or INT32_MIN, read as mate in one either
  // way.
  const Case scores[] = {
      {"20 99994 300 1000", {}, 3},    {"20 -99999 300 1000", {}, -1},
      {"20 90000 300 1000", {}, 5000}, {"20 89999 300 1000", 89999, {}},
      {"20 120000 1 1", {}, 1},        {"20 -2147483648 1 1", {}, -1},
      {"3 -12 0 0", -12, {}},
  };
  for (const auto& c : scores) {
    auto read = parse_thinking_line(c.line, std::nullopt);
    ASSERT_TRUE(read) << c.line;
    EXPECT_EQ(read->score_cp, c.score_cp) << c.line;
    EXPECT_EQ(read->mate, c.mate) << c.line;
  }
  // No PV on the line: the previous one stays.
  EXPECT_EQ(parse_thinking_line("5 1 2 3", "d2d4")->pv, "d2d4");
  // Lines are refused for fewer than four fields, a negative depth or time, or a fractional score.
  // Result, refusal and move lines are refused too.
  for (std::string refused : {"12 35 150", "-1 35 150 10", "12 35 -150 10", "12 35.5 150 10",
                              "1-0 {White mates}", "Illegal move: e2e5", "move e2e4"}) {
    EXPECT_FALSE(parse_thinking_line(refused, std::nullopt)) << refused;
  }
}

// The comment inside braces is trimmed. An unclosed brace keeps the brace as part of the comment,
// and any extra characters after the result token or after "resign" refuse the whole line.
TEST(CecpResultClaim, ReadsTheResultAndItsComment) {
  struct Case {
    std::string line;
    std::optional<ResultClaim> claim;
  };
  // Builds a non-resigning claim with no refused member, so the cases list only an outcome and a
  // comment.
  const auto claim = [](GameOutcome outcome, std::string comment) {
    return ResultClaim{
        .outcome = outcome, .resign = false, .comment = std::move(comment), .refused = {}};
  };
  const Case cases[] = {
      {"1-0 {White mates}", claim(GameOutcome::WhiteWins, "White mates")},
      {"0-1", claim(GameOutcome::BlackWins, "")},
      {"1/2-1/2 { Fake draw claim }", claim(GameOutcome::Draw, "Fake draw claim")},
      {"* {Unfinished", claim(GameOutcome::Unterminated, "{Unfinished")},
      {"resign", ResultClaim{.resign = true, .comment = {}, .refused = {}}},
      {"1-0x {White mates}", std::nullopt},
      {"resigns", std::nullopt},
      {"12 35 150 10", std::nullopt},
      {"move e2e4", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_result_claim(c.line), c.claim) << c.line;
}

// Engines refuse a command as something illegal, as a move they cannot make or as an error. The
// command they quote is the refused one; only our settings count as settings, never a move of
// ours the engine refused, and a command's word in a line of chatter is no refusal. Any answer
// whose first word starts with "Illegal" claims that what the engine was sent is illegal,
// whatever it was.
TEST(CecpRefusal, ReadsTheRefusedCommandAndWhetherItClaimsIllegal) {
  struct Case {
    std::string line;
    // Absent means the line must not be read as a refusal at all.
    std::optional<std::string_view> command;  // absent: no refusal
    // Per the cases, only sd, st, level and option count as settings. Ping, a move, or a near-miss
    // word like "sdx" do not.
    bool setting = false;
    // Only a first word beginning with "Illegal" in that case claims illegality. "Invalid" and
    // "Error" do not, and a lower-case "illegal" is no refusal.
    bool claims_illegal = false;
  };
  const Case cases[] = {
      {"Illegal move: sd 3", "sd 3", true, true},
      {"Illegal move (unknown command): st 1", "st 1", true, true},
      {"Illegal command: sd 3", "sd 3", true, true},
      {"Illegal: sd 3", "sd 3", true, true},
      {"Invalid move: sd 2", "sd 2", true, false},
      {"Error (unknown command): level 40 5 0", "level 40 5 0", true, false},
      {"Error (unknown command): option Resign=1", "option Resign=1", true, false},
      {"Illegal move: e2e4", "e2e4", false, true},
      {"Illegal move: sdx", "sdx", false, true},
      {"Illegal option: Resign", "Resign", false, true},
      {"Error (unknown command): ping 3", "ping 3", false, false},
      {"Illegal move (no matching move): e7e5", "e7e5", false, true},
      {"Illegal move", "", false, true},
      {"Illegality: go", "go", false, true},
      {"Error (unknown command)", "", false, false},
      {"telluser sd 3", std::nullopt},
      {"telluser Illegal move", std::nullopt},
      {"illegal move: sd 3", std::nullopt},
      {"# keeping tables, please wait", std::nullopt},
      {"pong 1", std::nullopt},
      {"move e2e4", std::nullopt},
  };
  for (const auto& c : cases) {
    // Labels every failure in this iteration with its input line, covering several checks at once.
    SCOPED_TRACE(c.line);
    const std::optional<CecpRefusal> refusal = read_refusal(c.line);
    ASSERT_EQ(refusal.has_value(), c.command.has_value());
    if (!refusal) continue;
    EXPECT_EQ(refusal->command, *c.command);
    EXPECT_EQ(refusal->refuses_setting(), c.setting);
    EXPECT_EQ(refusal->claims_illegal, c.claims_illegal);
  }
  // refuses matches the whole command word: "ping" matches "ping 3" but not "pingx 3". An empty
  // refused command matches not even the empty word.
  EXPECT_TRUE(read_refusal("Error (unknown command): ping 3")->refuses("ping"));
  EXPECT_FALSE(read_refusal("Error (unknown command): pingx 3")->refuses("ping"));
  EXPECT_FALSE(read_refusal("Error (unknown command)")->refuses(""));
}

// GNU Chess answers "go" with "4. ... c4d5" and then "My move is : c4d5": the first is the move,
// the echo none, and no thinking line is taken for a move.
TEST(CecpOldMoveForm, ReadsTheMoveOfTheOlderFormOnly) {
  struct Case {
    std::string line;
    std::optional<std::string_view> move;
  };
  // Accepted lines are a move number, a period, "..." with or without a space before it, and
  // exactly one move, with trailing spaces ignored. A missing or non-numeric number, a missing
  // period, an extra token or a thinking-line prefix gives no move.
  const Case cases[] = {
      {"4. ... c4d5", "c4d5"},
      {"1. ... b1c3", "b1c3"},
      {"12... e7e5", "e7e5"},
      {"31. ... e7e8q  ", "e7e8q"},
      {"My move is : c4d5", std::nullopt},
      {"move c4d5", std::nullopt},
      {"4. c4d5", std::nullopt},
      {"4. ...", std::nullopt},
      {"x. ... c4d5", std::nullopt},
      {". ... c4d5", std::nullopt},
      {"... c4d5", std::nullopt},
      {"4. ... c4d5 Nf6", std::nullopt},
      {"12 35 150 1000 4. ... c4d5", std::nullopt},
      {"4 ... c4d5", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(old_form_move(c.line), c.move) << c.line;
  }
}

}  // namespace
}  // namespace vantorelle
