/*
 * Builds the words that say how a game ended, and the detail strings stored with a result. The
 * detail strings are later recognised here by exact comparison or prefix, so the makers and the
 * recognisers share the constants at the top. ending_text first tries adjudged_claim_text for
 * claim and trust adjudications, then the bare-king resignation draw, and otherwise falls back to
 * the termination's generic text. Changing the words one function writes breaks recognition of
 * logs holding them.
 */
#include "records/ending_text.hpp"

#include <fmt/format.h>

#include <array>
#include <optional>

#include "util/text.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

// Older logs name a refused setting so, for what reads "illegal move: sd 3" today.
constexpr std::string_view kIllegalMoveClaim = "Illegal move claim: ";
// Shared by illegal_claim_detail, which writes it after the side, and adjudged_claim_text, which
// looks for it there.
constexpr std::string_view kClaimsIllegal = " claims illegal";
constexpr std::string_view kTrustedClaim = "trusted result claim";
// Its length is cut off the detail to recover the engine's comment.
constexpr std::string_view kCommentedTrustedClaim = "trusted result claim: ";

std::string_view side_title(Color side) {
  return side == Color::White ? "White" : "Black";
}

// cutechess-cli names the side inside a claim's words in lower case.
std::string_view side_word(Color side) {
  return side == Color::White ? "white" : "black";
}

// A claim that the claimant's own side wins reads "win", and one for the other side reads "loss";
// Black claiming WhiteWins gives "loss".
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

// "White wins by adjudication", "Draw by adjudication"; nothing for a game without a result.
std::optional<std::string> adjudged_words(GameOutcome outcome) {
  switch (outcome) {
    case GameOutcome::WhiteWins:
      return "White wins by adjudication";
    case GameOutcome::BlackWins:
      return "Black wins by adjudication";
    case GameOutcome::Draw:
      return "Draw by adjudication";
    // No adjudged words for a game without a result, so adjudged_claim_text gives nothing for it.
    case GameOutcome::Unterminated:
      break;
  }
  return std::nullopt;
}

// Recognised by its exact words, so no other detail of a resign adjudication is ever taken for
// a claim.
bool is_named_invalid_claim(const GameResult& result) {
  constexpr std::array kClaims = {GameOutcome::WhiteWins, GameOutcome::BlackWins, GameOutcome::Draw,
                                  GameOutcome::Unterminated};
  for (GameOutcome claimed : kClaims) {
    // Reached only after adjudged_claim_text has checked that detail and loser_at_fault are both
    // present. Each of the four claim phrasings for the side at fault is tried.
    if (*result.detail == invalid_claim_detail(*result.loser_at_fault, claimed)) return true;
  }
  return false;
}

// The words of an ending that the rules of claims and trust adjudicated, from its detail;
// nothing for any other ending.
std::optional<std::string> adjudged_claim_text(const GameResult& result) {
  if (!result.detail) return std::nullopt;
  const std::string& detail = *result.detail;
  const std::optional<std::string> adjudged = adjudged_words(result.outcome);
  const bool decisive =
      result.outcome == GameOutcome::WhiteWins || result.outcome == GameOutcome::BlackWins;
  // The comment is the engine's own text.
  if (is_commented_trusted_claim(result)) {
    return escape_control_characters(
        std::string_view(detail).substr(kCommentedTrustedClaim.size()));
  }
  // Every other form below belongs only to a resign adjudication with a result.
  if (result.reason != Termination::ResignAdjudication || !adjudged) return std::nullopt;
  // For example, "White wins by adjudication: trusted mate score", or the plain trusted claim
  // without a comment.
  if (decisive && (detail == kTrustedClaim || detail == kTrustedMateDetail)) {
    return fmt::format("{}: {}", *adjudged, detail);
  }
  if (!result.loser_at_fault) return std::nullopt;
  // Older form: White's "Illegal move claim: sd 3" in a Black win reads "Black wins by
  // adjudication: white claims illegal move: sd 3".
  if (detail.starts_with(kIllegalMoveClaim)) {
    return fmt::format("{}: {} claims illegal move: {}", *adjudged,
                       side_word(*result.loser_at_fault),
                       escape_control_characters(detail.substr(kIllegalMoveClaim.size())));
  }
  // The engine's own words follow the side's.
  const std::string_view side = side_word(*result.loser_at_fault);
  // Current details already hold their full words and only gain the adjudged prefix.
  if (detail == kInvalidClaimDetail ||
      (detail.starts_with(side) && detail.substr(side.size()).starts_with(kClaimsIllegal))) {
    return fmt::format("{}: {}", *adjudged, escape_control_characters(detail));
  }
  if (is_named_invalid_claim(result)) {
    // An older named detail stands alone for a decisive result; otherwise it is prefixed, e.g.
    // "Draw by adjudication: White's draw claim was invalid".
    return decisive ? detail : fmt::format("{}: {}", *adjudged, detail);
  }
  return std::nullopt;
}

}  // namespace

bool is_commented_trusted_claim(const GameResult& result) {
  // Only these reasons can hold a trusted claim's comment.
  const bool claimable = result.reason == Termination::ResignAdjudication ||
                         result.reason == Termination::DrawAdjudication ||
                         result.reason == Termination::Unterminated;
  return claimable && result.detail && result.detail->starts_with(kCommentedTrustedClaim);
}

std::string ending_text(const GameResult& result) {
  if (std::optional<std::string> text = adjudged_claim_text(result)) return std::move(*text);
  // A resignation that ended in a draw names the side that resigned.
  if (result.reason == Termination::Resignation && result.outcome == GameOutcome::Draw &&
      result.loser_at_fault) {
    return fmt::format("Draw: {} resigns, opponent has a bare king",
                       side_title(*result.loser_at_fault));
  }
  // Every other ending gets the generic text for the side that termination_side picks.
  return termination_text(result.reason, termination_side(result));
}

std::string invalid_claim_detail(Color claimant, GameOutcome claimed) {
  return fmt::format("{}'s {} claim was invalid", side_title(claimant),
                     claim_word(claimant, claimed));
}

std::string illegal_claim_detail(Color claimant, std::string_view answer) {
  (void)take_word(answer);
  answer = trim_white_space(answer);
  std::string detail = fmt::format("{}{}", side_word(claimant), kClaimsIllegal);
  if (!answer.empty()) fmt::format_to(std::back_inserter(detail), " {}", answer);
  return detail;
}

std::string trusted_claim_detail(std::string_view comment) {
  // An empty comment gives the exact plain detail that adjudged_claim_text compares against for
  // decisive results.
  if (comment.empty()) return std::string(kTrustedClaim);
  return fmt::format("{}{}", kCommentedTrustedClaim, comment);
}

std::string bare_king_detail(Color bare, const std::string& comment) {
  std::string detail = fmt::format("{} has a bare king", side_title(bare));
  // The comment follows "; ", e.g. "Black has a bare king; White resigns".
  if (!comment.empty()) detail += "; " + comment;
  return detail;
}

}  // namespace vantorelle
