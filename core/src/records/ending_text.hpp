// The words that say how a game ended, as the PGN and EPD records and the console print them.
//
// Mostly the termination's text for the side the result names (termination_text). Two endings
// say more than their stored reason, which keeps the fixed list of reasons old logs hold: the
// loss of an engine whose result claim the rules did not bear out names the claim ("White's draw
// claim was invalid" rather than "White resigns by adjudication"), and a resignation that drew
// because the opponent had nothing but its king says so.
#pragma once

#include <string>

#include "color.hpp"
#include "records/game_result.hpp"

namespace vantorelle {

std::string ending_text(const GameResult& result);

// The detail of `claimant`'s loss by adjudication for claiming `claimed` where the rules do not
// bear it out: "White's draw claim was invalid", "Black's win claim was invalid", "White's
// no-result claim was invalid" (for "*").
std::string invalid_claim_detail(Color claimant, GameOutcome claimed);

// The detail of a resignation that drew because `bare` had nothing but its king, with the
// engine's own comment when it gave one: "Black has a bare king", "Black has a bare king; White
// resigns".
std::string bare_king_detail(Color bare, const std::string& comment);

}  // namespace vantorelle
