#include "game_loop/adjudication.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantorelle {
namespace {

SearchReply quiet_reply() {
  SearchReply reply;
  reply.eval = EvalInfo{};
  reply.eval->score_cp = 5;
  return reply;
}

// Engine moves of both sides, one after the other from White; a 'b' is a move from an engine's
// book, made without a search; any other letter a quiet engine move. Returns the move (counted
// from 1) on which the draw was adjudicated, or 0.
std::size_t drawn_at(DrawRule rule, const std::string& moves) {
  MoveAdjudicator adjudicator(DrawAdjudication{.movenumber = 0, .movecount = 2, .score = 10},
                              std::nullopt, rule);
  Color mover = Color::White;
  for (std::size_t i = 0; i < moves.size(); ++i) {
    const MovePlace place{.fullmove_number = static_cast<std::uint32_t>(i / 2 + 2),
                          .plies = i + 1,
                          .clock_reset = false};
    if (moves[i] == 'b') {
      adjudicator.book_move();
    } else if (adjudicator.judge(mover, quiet_reply(), false, place)) {
      return i + 1;
    }
    mover = opposite(mover);
  }
  return 0;
}

// A book move starts cutechess-cli's count of quiet moves again; fastchess counts only what the
// engines scored and goes on, and so does the rule of our own specification.
TEST(MoveAdjudicator, ABookMoveStartsOnlyCutechessCountAgain) {
  struct Case {
    const char* name;
    DrawRule rule;
    std::string moves;
    std::size_t drawn_at;
  };
  const std::vector<Case> cases = {
      {"cutechess without a book move", DrawRule::Cutechess, "qqqqqqqq", 4},
      {"cutechess: the book move starts again", DrawRule::Cutechess, "qqqbqqqqqq", 8},
      {"fastchess: the book move is passed over", DrawRule::Fastchess, "qqqbqqqqqq", 5},
      // Each side its own run: Black's second quiet move comes on move 6.
      {"per side: the book move is passed over", DrawRule::PerSide, "qqqbqqqqqq", 6},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(drawn_at(c.rule, c.moves), c.drawn_at) << c.name;
  }
}

}  // namespace
}  // namespace vantorelle
