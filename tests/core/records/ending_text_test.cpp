// How a game's ending reads in the records and on the console: claims, illegal claims, trusted
// scores and forfeits or resignations against a bare king say what happened, as cutechess-cli words
// them; every other ending reads as its reason's text.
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
      // A forfeit against a bare king is drawn.
      {{GameOutcome::Draw, Termination::ResignAdjudication, Color::White,
        invalid_claim_detail(Color::White, GameOutcome::Draw)},
       "Draw by adjudication: White's draw claim was invalid"},
      // Another side's words and an old log's detail keep the reason's text.
      {{GameOutcome::WhiteWins, Termination::ResignAdjudication, Color::Black,
        "White's draw claim was invalid"},
       "Black resigns by adjudication"},
      // A claim the rules did not bear out, as cutechess-cli words it, whoever claimed what.
      {{GameOutcome::BlackWins, Termination::ResignAdjudication, Color::White,
        std::string(kInvalidClaimDetail)},
       "Black wins by adjudication: Invalid result claim"},
      {{GameOutcome::WhiteWins, Termination::ResignAdjudication, Color::Black,
        std::string(kInvalidClaimDetail)},
       "White wins by adjudication: Invalid result claim"},
      // An answer that claims a command illegal quotes the engine, made safe to print; older logs
      // name a refused setting otherwise.
      {{GameOutcome::BlackWins, Termination::ResignAdjudication, Color::White,
        illegal_claim_detail(Color::White, "Illegal command: sd 3")},
       "Black wins by adjudication: white claims illegal command: sd 3"},
      {{GameOutcome::WhiteWins, Termination::ResignAdjudication, Color::Black,
        illegal_claim_detail(Color::Black, "Illegal move: level 40 5 0\x1b")},
       "White wins by adjudication: black claims illegal move: level 40 5 0\\u{1b}"},
      {{GameOutcome::Draw, Termination::ResignAdjudication, Color::White,
        illegal_claim_detail(Color::White, "Illegal move: sd 4")},
       "Draw by adjudication: white claims illegal move: sd 4"},
      {{GameOutcome::BlackWins, Termination::ResignAdjudication, Color::White,
        "Illegal move claim: sd 3"},
       "Black wins by adjudication: white claims illegal move: sd 3"},
      // The other side's words are no claim of this one's.
      {{GameOutcome::BlackWins, Termination::ResignAdjudication, Color::White,
        illegal_claim_detail(Color::Black, "Illegal move: sd 3")},
       "White resigns by adjudication"},
      // Trust: a mate score, and claims with the engine's words (made safe to print) or without.
      {{GameOutcome::WhiteWins, Termination::ResignAdjudication, Color::Black,
        std::string(kTrustedMateDetail)},
       "White wins by adjudication: trusted mate score"},
      {{GameOutcome::WhiteWins, Termination::ResignAdjudication, Color::Black,
        trusted_claim_detail("Checkmate")},
       "Checkmate"},
      {{GameOutcome::Draw, Termination::DrawAdjudication, std::nullopt,
        trusted_claim_detail("Draw by repetition\x1b[2J")},
       "Draw by repetition\\u{1b}[2J"},
      {{GameOutcome::BlackWins, Termination::ResignAdjudication, Color::White,
        trusted_claim_detail("")},
       "Black wins by adjudication: trusted result claim"},
      {{GameOutcome::Draw, Termination::DrawAdjudication, std::nullopt, trusted_claim_detail("")},
       "Draw by adjudication"},
      // An operator's words are never taken for a claim.
      {{GameOutcome::WhiteWins, Termination::OperatorDecision, std::nullopt,
        trusted_claim_detail("Checkmate")},
       "Adjudicated by operator"},
      {{GameOutcome::Draw, Termination::Resignation, Color::White,
        bare_king_detail(Color::Black, "")},
       "Draw: White resigns, opponent has a bare king"},
      {{GameOutcome::WhiteWins, Termination::Resignation, Color::Black, "Black resigns"},
       "Black resigns"},
      {{GameOutcome::WhiteWins, Termination::Checkmate, std::nullopt, std::nullopt}, "White mates"},
  };
  for (const Case& c : cases) EXPECT_EQ(ending_text(c.result), c.text) << c.text;
  EXPECT_EQ(illegal_claim_detail(Color::White, "Illegal move (e2e5)"),
            "white claims illegal move (e2e5)");
  EXPECT_EQ(illegal_claim_detail(Color::Black, "Illegal"), "black claims illegal");
  EXPECT_EQ(bare_king_detail(Color::Black, ""), "Black has a bare king");
  EXPECT_EQ(bare_king_detail(Color::White, "Black resigns"),
            "White has a bare king; Black resigns");
}

}  // namespace
}  // namespace vantorelle
