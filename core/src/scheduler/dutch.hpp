// The built-in FIDE Dutch pairer: one Swiss round from the players' records.
//
// It ranks the available players by score and pairing number, gives the pairing-allocated bye
// (for an odd number) to the first candidate, lowest score first, whose absence leaves a pairable
// field, then searches depth-first, under a budget of tried opponents, for the complete pairing
// of least cost in the fixed order of DutchPairingQuality, and orders the pairs into boards. It is
// a preview: it follows its own fixed rule order (see dutch_rules.hpp), not the candidate sequence
// of the published system. A bye and pairing that would leave the rounds still to come without a
// pairing (no repeat, no second bye, colours within the limits) give way to the first that does
// not, as scheduler/swiss_lookahead.hpp finds; where only colours the rules would not choose
// leave one, those colours are taken. The rounds found to follow a round go out with it and come
// back with the next round's input: a round the lookahead cannot show to leave a pairing gives way
// to the next of them (the first round is shown by a round robin). A player marked ineligible
// for the bye without having had one takes it only when nobody else can and the rest still pair.
// Where no round keeps the colour limits and leaves the later rounds a pairing, they give way
// (scheduler/swiss_round_policy.hpp); the output's warnings say which rule a round bends, its
// boards beyond the colour limits name where the colours do.
#pragma once

#include <optional>
#include <string>

#include "error.hpp"
#include "scheduler/dutch_records.hpp"

namespace vantorelle {

// Boards with White and Black by player id in board order, the rules label "FIDE Dutch 2026-02"
// and the bye's id exactly when the number of available players is odd, with the later rounds
// found; or a Config error. Pure: keeps nothing between calls and may run on any thread.
Result<DutchRoundOutput> pair_dutch_round(const DutchRoundInput& input);

// A round an outside backend proposed for the input's round: its pairing, or nothing when it
// found none (`refusal` saying so).
struct DutchProposal {
  std::string backend{};  // its name, as warnings give it
  std::optional<DutchRoundOutput> round{};
  std::string refusal{};
};

// The proposed round, with the later rounds found, when it leaves them a pairing or the built-in
// pairer plans that very round (bye, pairs and colours) in its place; else the round the built-in
// pairer plans, with a warning naming the round where the backend had none, and the backend named
// in `set_aside_by_lookahead` where the look ahead set its round aside. A proposal that seats a
// participant twice, names an unknown one or leaves one out fails.
Result<DutchRoundOutput> pair_dutch_round(const DutchRoundInput& input,
                                          const DutchProposal& proposal);

}  // namespace vantorelle
