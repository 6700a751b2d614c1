// The totals a continued tournament starts from, as its runner counts them.
//
// A resumed run records the games its log carried over without publishing anything, so a consumer
// that counts what the run publishes (the console) would see only the games played after the
// interruption. These are the runner's own totals of the carried games, recorded exactly as the
// run loop records them (pairs whose completion the log lost included), for such a consumer to
// start from.
#pragma once

#include <optional>
#include <vector>

#include "error.hpp"
#include "runner/tournament.hpp"
#include "standings/ratings.hpp"
#include "standings/standings.hpp"

namespace vantorelle {

struct CarriedTotals {
  std::vector<StandingRow> rows;  // participant order
  Pentanomial pentanomial;        // completed pairs, from the first participant's side
  std::optional<SprtState> sprt;  // the latest test, when a pair completed under an `sprt` table

  friend bool operator==(const CarriedTotals&, const CarriedTotals&) = default;
};

// Records the tournament's carried-over games, in game-number order, into a fresh runner state.
// Fails as recording fails: a game between engines that are not participants.
Result<CarriedTotals> carried_totals(const Tournament& tournament);

}  // namespace vantorelle
