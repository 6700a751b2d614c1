#include "records/ending_text.hpp"

#include <fmt/format.h>

#include <array>
#include <string_view>

namespace vantorelle {
namespace {

std::string_view side_title(Color side) {
  return side == Color::White ? "White" : "Black";
}

std::string_view claim_word(Color claimant, GameOutcome claimed) {
  switch (claimed) {
    case GameOutcome::Draw:
      return "draw";
    case GameOutcome::Unterminated:
      return "no-result";
    default:
      return claimed == (claimant == Color::White ? GameOutcome::WhiteWins : GameOutcome::BlackWins)
                 ? "win"
                 : "loss";
  }
}

// Recognised by its exact words, so no other detail of a resign adjudication is ever taken for
// a claim.
bool is_invalid_claim(const GameResult& result) {
  if (result.reason != Termination::ResignAdjudication || !result.loser_at_fault ||
      !result.detail) {
    return false;
  }
  constexpr std::array kClaims = {GameOutcome::WhiteWins, GameOutcome::BlackWins, GameOutcome::Draw,
                                  GameOutcome::Unterminated};
  for (GameOutcome claimed : kClaims) {
    if (*result.detail == invalid_claim_detail(*result.loser_at_fault, claimed)) return true;
  }
  return false;
}

}  // namespace

std::string ending_text(const GameResult& result) {
  if (is_invalid_claim(result)) return *result.detail;
  if (result.reason == Termination::Resignation && result.outcome == GameOutcome::Draw &&
      result.loser_at_fault) {
    return fmt::format("Draw: {} resigns, opponent has a bare king",
                       side_title(*result.loser_at_fault));
  }
  return termination_text(result.reason, termination_side(result));
}

std::string invalid_claim_detail(Color claimant, GameOutcome claimed) {
  return fmt::format("{}'s {} claim was invalid", side_title(claimant),
                     claim_word(claimant, claimed));
}

std::string bare_king_detail(Color bare, const std::string& comment) {
  std::string detail = fmt::format("{} has a bare king", side_title(bare));
  if (!comment.empty()) detail += "; " + comment;
  return detail;
}

}  // namespace vantorelle
