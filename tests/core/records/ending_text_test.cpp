// How a game's ending reads in the records and on the console: a claim the rules did not bear out
// and a resignation against a bare king say what happened; every other ending reads as its
// reason's text.
#include "records/ending_text.hpp"

#include <gtest/gtest.h>

namespace vantorelle {
namespace {

TEST(EndingText, ClaimsAndBareKingResignationsSayWhatHappened) {
  const auto claim_loss = [](Color claimant, GameOutcome claimed) {
    return GameResult{claimant == Color::White ? GameOutcome::BlackWins : GameOutcome::WhiteWins,
                      Termination::ResignAdjudication, claimant,
                      invalid_claim_detail(claimant, claimed)};
  };
  struct Case {
    GameResult result;
    const char* text;
  };
  const Case cases[] = {
      {claim_loss(Color::White, GameOutcome::Draw), "White's draw claim was invalid"},
      {claim_loss(Color::Black, GameOutcome::BlackWins), "Black's win claim was invalid"},
      {claim_loss(Color::White, GameOutcome::Unterminated), "White's no-result claim was invalid"},
      // Another side's words, an old log's detail and a trusted mate keep the reason's text.
      {{GameOutcome::WhiteWins, Termination::ResignAdjudication, Color::Black,
        "White's draw claim was invalid"},
       "Black resigns by adjudication"},
      {{GameOutcome::BlackWins, Termination::ResignAdjudication, Color::White,
        "Invalid result claim"},
       "White resigns by adjudication"},
      {{GameOutcome::WhiteWins, Termination::ResignAdjudication, Color::Black,
        "trusted mate score"},
       "Black resigns by adjudication"},
      {{GameOutcome::Draw, Termination::Resignation, Color::White,
        bare_king_detail(Color::Black, "")},
       "Draw: White resigns, opponent has a bare king"},
      {{GameOutcome::WhiteWins, Termination::Resignation, Color::Black, "Black resigns"},
       "Black resigns"},
      {{GameOutcome::WhiteWins, Termination::Checkmate, std::nullopt, std::nullopt}, "White mates"},
  };
  for (const Case& c : cases) EXPECT_EQ(ending_text(c.result), c.text) << c.text;
  EXPECT_EQ(bare_king_detail(Color::Black, ""), "Black has a bare king");
  EXPECT_EQ(bare_king_detail(Color::White, "Black resigns"),
            "White has a bare king; Black resigns");
}

}  // namespace
}  // namespace vantorelle
