// The texts of the UCI dialogue: option lines, position and go lines, info lines, and the
// clocks of a ponder search.
#include "engine/uci_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/uci_option.hpp"

namespace vantorelle {
namespace {

TEST(ParseUciOption, SplitsNameAndKeywordFields) {
  auto hash = parse_uci_option("Hash type spin default 16 min 1 max 33554432");
  ASSERT_TRUE(hash);
  EXPECT_EQ(*hash, (UciOption{"Hash", "spin", "16", 1, 33554432, {}}));

  auto clear = parse_uci_option("Clear Hash type button");
  ASSERT_TRUE(clear);
  EXPECT_EQ(*clear, (UciOption{"Clear Hash", "button", std::nullopt, {}, {}, {}}));

  auto style = parse_uci_option("Style type combo default Normal var Solid var Normal var Risky");
  ASSERT_TRUE(style);
  EXPECT_EQ(style->var, (std::vector<std::string>{"Solid", "Normal", "Risky"}));
  EXPECT_EQ(style->default_value, "Normal");

  // Stockfish's empty string default, several words, a repeated keyword, signs and bad numbers.
  auto log = parse_uci_option("Debug Log File type string default ");
  ASSERT_TRUE(log);
  EXPECT_EQ(log->default_value, "");
  auto odd = parse_uci_option(
      "Book  File\u3000Name default my book.bin type string type spin min +5 max 1x");
  ASSERT_TRUE(odd);
  EXPECT_EQ(*odd, (UciOption{"Book File Name", "string", "my book.bin", 5, std::nullopt, {}}));
  auto negative = parse_uci_option("Contempt type spin default 0 min -100 max 100");
  ASSERT_TRUE(negative);
  EXPECT_EQ(negative->min, -100);

  auto untyped = parse_uci_option("Weird");
  ASSERT_TRUE(untyped);
  EXPECT_EQ(untyped->type, "string");

  EXPECT_FALSE(parse_uci_option("type spin"));
  EXPECT_FALSE(parse_uci_option(""));
}

TEST(FormatPositionLine, StartposOrFenWithMoves) {
  std::string line;
  SearchPosition start;
  format_position_line(line, start);
  EXPECT_EQ(line, "position startpos");

  SearchPosition played{std::nullopt, {"e2e4", "e7e5"}};
  format_position_line(line, played);
  EXPECT_EQ(line, "position startpos moves e2e4 e7e5");

  std::vector<std::string_view> extra = {"g1f3", "b8c6"};
  format_position_line(line, played, extra);
  EXPECT_EQ(line, "position startpos moves e2e4 e7e5 g1f3 b8c6");

  SearchPosition fen{"8/8/8/8/8/8/k7/K7 w - - 0 1", {}};
  format_position_line(line, fen);
  EXPECT_EQ(line, "position fen 8/8/8/8/8/8/k7/K7 w - - 0 1");
  format_position_line(line, fen, extra);
  EXPECT_EQ(line, "position fen 8/8/8/8/8/8/k7/K7 w - - 0 1 moves g1f3 b8c6");

  // A long game's line (promotions take five letters), then a shorter one in the same buffer:
  // nothing of the longer line is left.
  SearchPosition long_game;
  std::string expected = "position startpos moves";
  for (int i = 0; i < 300; ++i) {
    long_game.moves.push_back(i % 7 == 0 ? "a7a8q" : "g1f3");
    expected += " " + long_game.moves.back();
  }
  format_position_line(line, long_game, extra);
  EXPECT_EQ(line, expected + " g1f3 b8c6");
  format_position_line(line, played);
  EXPECT_EQ(line, "position startpos moves e2e4 e7e5");
}

TEST(FormatGoLine, WritesThePartsInOrder) {
  struct Case {
    SearchLimits limits;
    GoKind kind;
    std::string expected;
  };
  SearchLimits all;
  all.movetime = 5;
  all.wtime = 60000;
  all.btime = 59000;
  all.winc = 100;
  all.binc = 200;
  all.movestogo = 40;
  all.depth = 12;
  all.nodes = 1000000;
  SearchLimits movetime;
  movetime.movetime = 1000;
  SearchLimits winc_only;
  winc_only.winc = 100;
  SearchLimits clocks;
  clocks.wtime = 3000;
  clocks.btime = 2000;
  SearchLimits nodes;
  nodes.nodes = 500;
  std::vector<Case> cases = {
      {movetime, GoKind::Move, "go movetime 1000"},
      {{}, GoKind::Move, "go infinite"},
      {winc_only, GoKind::Move, "go winc 100 infinite"},
      {clocks, GoKind::Ponder, "go ponder wtime 3000 btime 2000"},
      {{}, GoKind::Ponder, "go ponder"},
      {nodes, GoKind::Move, "go nodes 500"},
      {all, GoKind::Move,
       "go movetime 5 wtime 60000 btime 59000 winc 100 binc 200 movestogo 40 depth 12 nodes "
       "1000000"},
  };
  std::string line;
  for (const auto& c : cases) {
    format_go_line(line, c.limits, c.kind);
    EXPECT_EQ(line, c.expected);
  }
}

std::optional<EvalInfo> eval_of(const std::vector<std::string>& lines,
                                ScoreLine rule = ScoreLine::Last) {
  RunningEval eval(rule);
  for (const auto& line : lines) eval.update(line);
  return eval.result();
}

TEST(RunningEval, ReadsThePrincipalLine) {
  auto e = eval_of({"depth 12 multipv 2 score cp 35 pv e2e4"});
  EXPECT_FALSE(e);  // a second line's score is no score

  e = eval_of({"depth 12 score cp 35 upperbound nodes 1000"});
  ASSERT_TRUE(e);
  EXPECT_EQ(e->score_cp, 35);
  EXPECT_EQ(e->nodes, 1000u);
  EXPECT_EQ(e->depth, 12u);

  e = eval_of({"depth 20 score cp 900", "depth 21 score mate -3"});
  ASSERT_TRUE(e);
  EXPECT_EQ(e->mate, -3);
  EXPECT_FALSE(e->score_cp);

  EXPECT_FALSE(eval_of({"depth 5 nodes 100", "seldepth 7 time 3"}));

  e =
      eval_of({"depth 10 seldepth 14 multipv 1 score cp +20 lowerbound nodes 99 time 42 pv e2e4 "
               "e7e5  g1f3",
               "depth 11 multipv 2 score cp -5 pv d2d4", "depth x nodes 120"});
  ASSERT_TRUE(e);
  EvalInfo expected;
  expected.score_cp = 20;
  expected.depth = 11;
  expected.seldepth = 14;
  expected.nodes = 120;
  expected.time_ms = 42;
  expected.pv = "e2e4 e7e5 g1f3";
  EXPECT_EQ(*e, expected);

  // An unreadable or missing number sets nothing; "score" without two words after it is alone.
  EXPECT_FALSE(eval_of({"score cp 2147483648", "score mate", "score cp x"}));
  e = eval_of({"score cp 1 depth 3 score"});
  ASSERT_TRUE(e);
  EXPECT_EQ(e->depth, 3u);
  EXPECT_EQ(e->score_cp, 1);
}

// A search stopped by its node limit on a failed aspiration: the last line's score is a bound.
// The last exact line is taken whole; lines without a score or off the principal line count
// for nothing.
TEST(RunningEval, TheLastExactLineIsTakenWhole) {
  const std::vector<std::string> lines = {
      "depth 9 seldepth 12 multipv 1 score cp 112 nodes 9000 time 8 pv e2e4 e7e5",
      "depth 10 multipv 2 score cp 20 nodes 9500 pv d2d4",
      "depth 10 seldepth 15 multipv 1 score cp 50 upperbound nodes 10000 time 9 pv e2e4",
      "depth 10 currmove g1f3 currmovenumber 3", "depth 10 score mate 4 lowerbound pv g1f3"};
  auto exact = eval_of(lines, ScoreLine::LastExact);
  ASSERT_TRUE(exact);
  EXPECT_EQ(*exact, (EvalInfo{.score_cp = 112,
                              .mate = std::nullopt,
                              .depth = 9,
                              .seldepth = 12,
                              .nodes = 9000,
                              .time_ms = 8,
                              .pv = "e2e4 e7e5",
                              .cpu_us = std::nullopt}));

  auto last = eval_of(lines, ScoreLine::Last);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->mate, 4);
  EXPECT_EQ(last->depth, 10u);

  // Only bounds: nothing exact to take.
  EXPECT_FALSE(eval_of({"depth 3 score cp 5 lowerbound"}, ScoreLine::LastExact));
}

TEST(PonderLimits, ChargeTheMoveJustPlayedToTheMover) {
  SearchLimits limits;
  limits.wtime = 10000;
  limits.btime = 8000;
  limits.winc = 100;
  limits.binc = 50;
  limits.movestogo = 5;
  SearchPosition white_to_move{std::nullopt, {"e2e4", "e7e5"}};
  auto after = ponder_limits(white_to_move, limits, 1200);
  EXPECT_EQ(after.wtime, 8900u);
  EXPECT_EQ(after.btime, 8000u);
  EXPECT_EQ(after.movestogo, 4u);

  // Black to move from a FEN; more time used than was left; the period ends with the move.
  SearchPosition black_to_move{"8/8/8/8/8/8/k7/K7 w - - 0 1", {"a1b1"}};
  limits.movestogo = 1;
  after = ponder_limits(black_to_move, limits, 9000);
  EXPECT_EQ(after.btime, 50u);
  EXPECT_EQ(after.wtime, 10000u);
  EXPECT_FALSE(after.movestogo);

  SearchLimits movetime;
  movetime.movetime = 1000;
  after = ponder_limits(white_to_move, movetime, 900);
  EXPECT_EQ(after.movetime, 1000u);
  EXPECT_FALSE(after.wtime);
}

}  // namespace
}  // namespace vantorelle
