// Kibitzer scores shown from White's side, whoever is to move, and however the engine reports them.
#include <gtest/gtest.h>

#include "live/kibitzers.hpp"

namespace vantorelle {
namespace {

// Each case gives the engine's raw score, who is to move, and whether the kibitzer already reports
// from White's side. The expected text is White's view: 35 centipawns with Black to move becomes
// "-0.35", while with whitepov set it stays "+0.35".
TEST(KibitzerScore, FromWhitesSide) {
  struct Case {
    const char* name;
    std::optional<int32_t> cp;
    std::optional<int32_t> mate;
    bool black_to_move;
    bool whitepov;
    std::optional<std::string> text;
  };
  // A mate score replaces centipawns when both are given, a level score still carries a plus sign,
  // and a missing score yields no text at all.
  const Case cases[] = {
      {"white to move, ahead", 35, std::nullopt, false, false, "+0.35"},
      {"black to move, ahead for black", 35, std::nullopt, true, false, "-0.35"},
      {"black to move, mating in 3", std::nullopt, 3, true, false, "#-3"},
      {"white to move, mated in 2", std::nullopt, -2, false, false, "#-2"},
      {"mate wins over centipawns", 120, 1, false, false, "#1"},
      {"level", 0, std::nullopt, true, false, "+0.00"},
      {"no score", std::nullopt, std::nullopt, false, false, std::nullopt},
      {"white's view, black to move, white ahead", 35, std::nullopt, true, true, "+0.35"},
      {"white's view, black to move, black mating", std::nullopt, -3, true, true, "#-3"},
      {"white's view, white to move", -20, std::nullopt, false, true, "-0.20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the two score fields are set, so the result rests on them and the two flags alone.
    EvalInfo eval;
    eval.score_cp = c.cp;
    eval.mate = c.mate;
    EXPECT_EQ(kibitzer_score_text(eval, c.black_to_move, c.whitepov), c.text);
  }
}

}  // namespace
}  // namespace vantorelle
