// The words that say how a game ended, as the PGN and EPD records and the console print them.
//
// Mostly the termination's text for the side the result names (termination_text). Some endings
// say more than their stored reason, which keeps the fixed list of reasons old logs hold; they
// are told by their detail, in the exact words the functions below make:
// - the loss of an engine whose result claim the rules did not bear out says so, as cutechess-cli
//   words it ("Black wins by adjudication: Invalid result claim"; older logs name the claim,
//   "White's draw claim was invalid") rather than "White resigns by adjudication";
// - an answer of the engine's that claims something we sent illegal quotes it, as cutechess-cli
//   words it ("Black wins by adjudication: white claims illegal command: sd 3"; older logs hold
//   "Illegal move claim: sd 3" for "illegal move: sd 3");
// - a trusted engine's mate score names it ("White wins by adjudication: trusted mate score");
// - a trusted engine's result claim reads as the claim's own comment ("Checkmate"), and a
//   decisive one without a comment as "White wins by adjudication: trusted result claim";
// - a forfeit of these that drew because the opponent had nothing but its king reads "Draw by
//   adjudication: " and the forfeit's words, and such a resignation "Draw: White resigns,
//   opponent has a bare king".
#pragma once

#include <string>
#include <string_view>

#include "color.hpp"
#include "records/game_result.hpp"

namespace vantorelle {

std::string ending_text(const GameResult& result);

// The detail of a loss by adjudication for a result claim the rules do not bear out.
inline constexpr std::string_view kInvalidClaimDetail = "Invalid result claim";

// The detail older logs hold of `claimant`'s loss by adjudication for claiming `claimed` where
// the rules did not bear it out, naming the claim: "White's draw claim was invalid", "Black's win
// claim was invalid", "White's no-result claim was invalid" (for "*").
std::string invalid_claim_detail(Color claimant, GameOutcome claimed);

// The detail of `claimant`'s forfeit for `answer`, an answer whose first word starts with
// "Illegal", as cutechess-cli words it: the side in lower case, "claims illegal" and the words
// after the first ("Illegal command: sd 3" from White: "white claims illegal command: sd 3").
std::string illegal_claim_detail(Color claimant, std::string_view answer);

// The detail of a result a trusted engine claimed: "trusted result claim", and ": " and the
// claim's comment when it gave one.
std::string trusted_claim_detail(std::string_view comment);

// Whether `result` is a trusted engine's claim that ended the game in the claim's own words
// ("1-0 {Checkmate}"): the engine's word, which no adjudication of ours decided.
bool is_commented_trusted_claim(const GameResult& result);

// The detail of a win on a trusted engine's mate score.
inline constexpr std::string_view kTrustedMateDetail = "trusted mate score";

// The detail of a resignation that drew because `bare` had nothing but its king, with the
// engine's own comment when it gave one: "Black has a bare king", "Black has a bare king; White
// resigns".
std::string bare_king_detail(Color bare, const std::string& comment);

}  // namespace vantorelle
