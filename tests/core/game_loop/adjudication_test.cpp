#include "game_loop/adjudication.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "config/enums.hpp"

namespace vantorelle {
namespace {

SearchReply scored_reply(std::int32_t score_cp, std::optional<std::uint32_t> depth) {
  SearchReply reply;
  reply.eval = EvalInfo{};
  reply.eval->score_cp = score_cp;
  reply.eval->depth = depth;
  return reply;
}

// Feeds `moves` to the adjudicator, one after the other from White: a 'b' is a move from an
// engine's book, made without a search; any other letter an engine move answered by
// `reply_of(letter)`. White's first move ends full move `first_fullmove`. Returns the move
// (counted from 1) on which the game was adjudicated, or 0.
std::size_t adjudicated_at(MoveAdjudicator& adjudicator, const std::string& moves,
                           std::uint32_t first_fullmove,
                           const std::function<SearchReply(char)>& reply_of) {
  Color mover = Color::White;
  for (std::size_t i = 0; i < moves.size(); ++i) {
    const MovePlace place{.fullmove_number = static_cast<std::uint32_t>(i / 2) + first_fullmove,
                          .plies = i + 1,
                          .clock_reset = false};
    if (moves[i] == 'b') {
      adjudicator.book_move(mover);
    } else if (adjudicator.judge(mover, reply_of(moves[i]), false, place)) {
      return i + 1;
    }
    mover = opposite(mover);
  }
  return 0;
}

// Quiet moves: a '0' reported at depth 0, as an engine reports a forced move it did not search; an
// 'n' reported without a depth; any other letter but 'b' searched. Returns the move on which the
// draw was adjudicated, or 0.
std::size_t drawn_at(DrawRule rule, const std::string& moves) {
  MoveAdjudicator adjudicator(DrawAdjudication{.movenumber = 1, .movecount = 2, .score = 10},
                              std::nullopt, rule);
  return adjudicated_at(adjudicator, moves, 2, [](char move) {
    return scored_reply(5, move == '0'   ? std::optional(0u)
                           : move == 'n' ? std::nullopt
                                         : std::optional(12u));
  });
}

// A book move, or a move searched to depth 0, starts cutechess-cli's count of quiet moves again;
// fastchess counts only what the engines scored and goes on, and so does the rule of our own
// specification.
TEST(MoveAdjudicator, ABookMoveStartsOnlyCutechessCountAgain) {
  struct Case {
    const char* name;
    DrawRule rule;
    std::string moves;
    std::size_t drawn_at;
  };
  const std::vector<Case> cases = {
      // cutechess-cli counts from the first ply on and decides from the second, the first that
      // ends move 1.
      {"cutechess without a book move", DrawRule::Cutechess, "qqqqqqqq", 4},
      {"cutechess: the book move starts again", DrawRule::Cutechess, "qqqbqqqqqq", 8},
      {"cutechess: the depth-0 move starts again", DrawRule::Cutechess, "qqq0qqqqqq", 8},
      // cutechess-cli's evaluation is at depth 0 until an engine reports a depth.
      {"cutechess: the move without a depth starts again", DrawRule::Cutechess, "qqqnqqqqqq", 8},
      {"fastchess: the book move is passed over", DrawRule::Fastchess, "qqqbqqqqqq", 5},
      {"fastchess: the depth-0 move counts", DrawRule::Fastchess, "qqq0qqqqqq", 4},
      {"fastchess: the move without a depth counts", DrawRule::Fastchess, "qqqnqqqqqq", 4},
      {"per side: the move without a depth counts", DrawRule::PerSide, "qqqnqqqqqq", 4},
      // Each side its own run: Black's second quiet move comes on move 6.
      {"per side: the book move is passed over", DrawRule::PerSide, "qqqbqqqqqq", 6},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(drawn_at(c.rule, c.moves), c.drawn_at) << c.name;
  }
}

// 'L' a losing score of the mover's (-700), 'W' a winning one (+700), each searched; 'l' and 'w'
// the same scores reported without a depth. Returns the move on which a side resigned, or 0.
std::size_t resigned_at(std::optional<ResignRule> rule, bool twosided, const std::string& moves) {
  MoveAdjudicator adjudicator(
      std::nullopt, ResignAdjudication{.movecount = 3, .score = 600, .twosided = twosided},
      DrawRule::PerSide, rule);
  return adjudicated_at(adjudicator, moves, 1, [](char move) {
    const bool searched = move == 'L' || move == 'W';
    const bool losing = move == 'L' || move == 'l';
    return scored_reply(losing ? -700 : 700, searched ? std::optional(12u) : std::nullopt);
  });
}

// cutechess-cli judges nothing on a move it takes for unsearched (one reported without a depth, or
// a book move) and starts the mover's losing and winning runs again; fastchess and our own rule
// count the score such a move carries, and pass book moves over.
TEST(MoveAdjudicator, AnUnsearchedMoveStartsOnlyCutechessResignRunsAgain) {
  struct Case {
    const char* name;
    std::optional<ResignRule> rule;
    bool twosided;
    std::string moves;
    std::size_t resigned_at;
  };
  const auto own = std::nullopt;
  const auto cute = ResignRule::Cutechess;
  const auto fast = ResignRule::Fastchess;
  const std::vector<Case> cases = {
      {"cutechess: searched losing moves", cute, false, "LWLWLW", 5},
      {"cutechess: the loser's move without a depth", cute, false, "LWlWLWLWL", 9},
      {"cutechess: the loser's book move", cute, false, "LWbWLWLWL", 9},
      {"fastchess: the loser's move without a depth counts", fast, false, "LWlWLW", 5},
      {"own rule: the loser's move without a depth counts", own, false, "LWlWLW", 5},
      {"own rule: the loser's book move is passed over", own, false, "LWbWLWL", 7},
      // Two-sided: the winner's unsearched move starts its winning run again, so White resigns
      // only once Black has three searched winning moves after it.
      {"cutechess, two-sided: the winner's move without a depth", cute, true, "LWLwLWLWLWL", 11},
      {"own rule, two-sided: the winner's move without a depth counts", own, true, "LWLwLWL", 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resigned_at(c.rule, c.twosided, c.moves), c.resigned_at) << c.name;
  }
}

struct ScoredMove {
  Color mover;
  std::int32_t score_cp;
  bool clock_reset;
};

// Plays `moves` from ply `first_ply` on (White moving first at an odd ply); returns the move
// (counted from 1) on which the draw was adjudicated, or 0.
std::size_t drawn_after(DrawRule rule, const DrawAdjudication& draw,
                        const std::vector<ScoredMove>& moves, std::size_t first_ply) {
  MoveAdjudicator adjudicator(draw, std::nullopt, rule);
  for (std::size_t i = 0; i < moves.size(); ++i) {
    const std::size_t ply = first_ply + i;
    SearchReply reply;
    reply.eval = EvalInfo{};
    reply.eval->score_cp = moves[i].score_cp;
    reply.eval->depth = 9;
    const MovePlace place{.fullmove_number = static_cast<std::uint32_t>(ply / 2 + 1),
                          .plies = ply,
                          .clock_reset = moves[i].clock_reset};
    if (adjudicator.judge(moves[i].mover, reply, false, place)) return i + 1;
  }
  return 0;
}

// 25...Rxf2+ {+0.27} 26.Kg3 {-0.27} Rg2+ {+0.02} 27.Kf3 {-0.02}: the capture starts the run of
// both foreign programs again and is its first quiet move, so the fourth move draws.
TEST(MoveAdjudicator, TheMoveThatStartsTheRunAgainCountsInIt) {
  const DrawAdjudication draw{.movenumber = 10, .movecount = 2, .score = 30};
  const std::vector<ScoredMove> moves = {{Color::Black, 27, true},
                                         {Color::White, -27, false},
                                         {Color::Black, 2, false},
                                         {Color::White, -2, false},
                                         {Color::Black, 2, false}};
  EXPECT_EQ(drawn_after(DrawRule::Cutechess, draw, moves, 50), 4u);
  EXPECT_EQ(drawn_after(DrawRule::Fastchess, draw, moves, 50), 4u);
  // A loud capture starts the run again and does not count.
  std::vector<ScoredMove> loud = moves;
  loud[0].score_cp = 31;
  EXPECT_EQ(drawn_after(DrawRule::Cutechess, draw, loud, 50), 5u);
  EXPECT_EQ(drawn_after(DrawRule::Fastchess, draw, loud, 50), 5u);
}

// cutechess-cli adjudicates a draw only past a move number above 0; fastchess counts from the
// first move, and so does the per-side rule.
TEST(MoveAdjudicator, MoveNumberZeroTurnsOnlyCutechessDrawsOff) {
  const DrawAdjudication draw{.movenumber = 0, .movecount = 1, .score = 50};
  std::vector<ScoredMove> moves;
  for (int i = 0; i < 40; ++i) {
    moves.push_back({i % 2 == 0 ? Color::White : Color::Black, 13, false});
  }
  EXPECT_EQ(drawn_after(DrawRule::Cutechess, draw, moves, 1), 0u);
  EXPECT_EQ(drawn_after(DrawRule::Fastchess, draw, moves, 1), 2u);
  EXPECT_EQ(drawn_after(DrawRule::PerSide, draw, moves, 1), 2u);
}

// The foreign programs count quiet moves from the first on and only decide at `movenumber`: with
// every move quiet from the start position, both draw on the ply that reaches it, where counting
// from `movenumber` on would wait for the run after it. Our own rule counts from there.
TEST(MoveAdjudicator, TheForeignRunsCountFromTheFirstMove) {
  struct Case {
    DrawAdjudication draw;
    DrawRule rule;
    std::size_t ply;
  };
  const std::vector<Case> cases = {
      {{.movenumber = 8, .movecount = 1, .score = 25}, DrawRule::Cutechess, 16},
      {{.movenumber = 8, .movecount = 1, .score = 25}, DrawRule::Fastchess, 16},
      {{.movenumber = 30, .movecount = 3, .score = 30}, DrawRule::Cutechess, 60},
      {{.movenumber = 30, .movecount = 3, .score = 30}, DrawRule::Fastchess, 60},
      {{.movenumber = 30, .movecount = 3, .score = 30}, DrawRule::PerSide, 65},
  };
  std::vector<ScoredMove> moves;
  for (int i = 0; i < 100; ++i) {
    moves.push_back({i % 2 == 0 ? Color::White : Color::Black, i % 2 == 0 ? 20 : -20, false});
  }
  for (const Case& c : cases) {
    EXPECT_EQ(drawn_after(c.rule, c.draw, moves, 1), c.ply)
        << c.draw.movenumber << " " << spelling(c.rule);
  }
}

}  // namespace
}  // namespace vantorelle
