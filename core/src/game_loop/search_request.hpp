// What one engine search is told and how long it is waited for, from both clocks and the
// mover's profile.
#pragma once

#include "clock/game_clock.hpp"
#include "color.hpp"
#include "config/engine_profile.hpp"
#include "engine/search.hpp"

namespace vantorelle {

struct SearchRequest {
  SearchLimits limits;
  SearchBudget budget;
};

// The limits the mover's entry gives every search (EngineProfile::search_limits), and the clocks'
// times: a fixed time per move is sent as movetime less the overhead; sessions send each limited
// side's time left (the mover's less its overhead) with its period's increment, and the moves
// still to make in the mover's period when it has a move count; an unlimited mover gets no times.
// The budget is the mover's time (per move or left) plus its margin, none when unlimited; the grace
// is the profile's stall timeout. The search ends when the mover's flag falls (the time to flag of
// its clock with its margin).
SearchRequest search_request(const GameClock& clock, Color mover, const EngineProfile& profile);

}  // namespace vantorelle
