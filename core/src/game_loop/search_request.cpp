/*
 * Builds what one engine search is sent and how long it is waited for, from both clock sides and
 * the mover's profile. search_request starts from the profile's own limits, then either sends a
 * fixed movetime or, for a session, fills both sides' times through set_session_times; time_left
 * and current_period read one side's clock for both paths. The flag time is set whatever the time
 * control.
 */
#include "game_loop/search_request.hpp"

#include <algorithm>
#include <cstdint>

#include "util/saturating.hpp"

namespace vantorelle {

namespace {

// A clock that has run below zero is sent as 0 instead of wrapping into a huge unsigned value.
std::uint64_t time_left(const ClockSide& side) {
  return static_cast<std::uint64_t>(std::max<std::int64_t>(side.remaining_ms, 0));
}

// Null when the control has no session or the side has passed its last listed period, so no
// increment or movestogo is sent then.
const TimeControlPeriod* current_period(const ClockSide& side) {
  const SessionControl* session = side.time_control.session();
  if (!session || side.period_index >= session->periods.size()) return nullptr;
  return &session->periods[side.period_index];
}

void set_session_times(SearchLimits& limits, const GameClock& clock, Color mover,
                       const EngineProfile& profile) {
  for (Color c : {Color::White, Color::Black}) {
    const ClockSide& side = clock.side(c);
    if (side.time_control.is_unlimited()) continue;
    // Only the mover's time loses its overhead, and saturating: 1000 ms left with a 1500 ms
    // overhead sends 0, not a wrapped value.
    const std::uint64_t left =
        c == mover ? saturating_sub(time_left(side), profile.overhead_ms) : time_left(side);
    const TimeControlPeriod* period = current_period(side);
    const std::uint64_t increment = period ? period->increment_ms : 0;
    (c == Color::White ? limits.wtime : limits.btime) = left;
    (c == Color::White ? limits.winc : limits.binc) = increment;
  }
  const TimeControlPeriod* period = current_period(clock.side(mover));
  if (period && period->moves) {
    const std::uint32_t made = clock.side(mover).moves_in_period;
    // A 40-move period with 38 moves made sends 2; once the count is reached or passed it sends 0.
    limits.movestogo = *period->moves > made ? *period->moves - made : 0;
  }
}

}  // namespace

SearchRequest search_request(const GameClock& clock, Color mover, const EngineProfile& profile) {
  SearchRequest request{.limits = profile.search_limits, .budget = {}};
  SearchLimits& limits = request.limits;
  request.budget.grace_ms = profile.stall_timeout_ms;
  const ClockSide& own = clock.side(mover);
  limits.period = own.period_index;
  // A fixed time per move takes precedence; the session branch runs only when there is none.
  if (const std::optional<std::uint64_t> per_move = own.time_control.move_time_ms()) {
    limits.movetime = saturating_sub(*per_move, profile.overhead_ms);
    request.budget.budget_ms = saturating_add(*per_move, profile.timemargin_ms);
  } else if (!own.time_control.is_unlimited()) {
    set_session_times(limits, clock, mover, profile);
    request.budget.budget_ms = saturating_add(time_left(own), profile.timemargin_ms);
  }
  request.budget.flag_ms = time_to_flag(own, profile.timemargin_ms);
  return request;
}

}  // namespace vantorelle
