/*
 * Keeps each side's thinking time for one game and charges moves against it according to the
 * side's time-control form. new_game_clock fills both sides through starting_time. Then
 * charge_move is called for each engine move, and credit_hourglass after a move that did not flag.
 * time_to_flag gives in advance the bound that charge_move applies. Session sides carry remaining
 * time, period index and move count from move to move, while fixed-time sides are reset on each
 * move.
 */
#include "clock/game_clock.hpp"

#include <algorithm>

#include "util/saturating.hpp"

namespace vantorelle {
namespace {

// Caps at the largest int64_t, the value an unlimited clock holds, so a huge time stays positive
// instead of wrapping to a negative one.
int64_t clamp_to_i64(uint64_t ms) {
  return static_cast<int64_t>(std::min<uint64_t>(ms, kUnlimitedRemainingMs));
}

// Both helpers work on the unsigned images of the values, where the distance to either end of
// the signed range is exact and the sum or difference wraps back to the right signed value.
int64_t add_ms(int64_t remaining, uint64_t ms) {
  // With remaining -100, room is 2^63 - 1 + 100, the exact distance up to the maximum; a larger ms
  // stops there.
  uint64_t room = static_cast<uint64_t>(kUnlimitedRemainingMs) - static_cast<uint64_t>(remaining);
  return ms > room ? kUnlimitedRemainingMs
                   : static_cast<int64_t>(static_cast<uint64_t>(remaining) + ms);
}

int64_t subtract_ms(int64_t remaining, uint64_t ms) {
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  uint64_t room = static_cast<uint64_t>(remaining) - static_cast<uint64_t>(kMin);
  return ms > room ? kMin : static_cast<int64_t>(static_cast<uint64_t>(remaining) - ms);
}

int64_t starting_time(const TimeControl& tc, ClockStart start) {
  if (tc.is_unlimited()) return kUnlimitedRemainingMs;
  if (auto ms = tc.move_time_ms()) return clamp_to_i64(*ms);
  const TimeControlPeriod& first = tc.session()->periods.front();
  if (start == ClockStart::Base) return clamp_to_i64(first.base_ms);
  return clamp_to_i64(saturating_add(first.base_ms, first.increment_ms));
}

MoveCharge charge_fixed(ClockSide& mover, uint64_t allowance, uint64_t elapsed, uint64_t margin) {
  // With allowance 1000, margin 50 and elapsed 1100, the move exceeds 1050 and flags, leaving
  // -100.
  if (elapsed > saturating_add(allowance, margin)) {
    mover.remaining_ms = subtract_ms(clamp_to_i64(allowance), elapsed);
    return {true, elapsed};
  }
  mover.remaining_ms = clamp_to_i64(allowance);
  return {false, elapsed};
}

MoveCharge charge_session(ClockSide& mover, const SessionControl& session, uint64_t elapsed,
                          uint64_t margin) {
  // Both delay kinds are handled alike here. With elapsed 3000 and delay 2000 the charge is 1000,
  // and a move within the delay is charged 0.
  uint64_t charged = elapsed;
  if (session.delay_kind != DelayKind::None) {
    charged = elapsed > session.delay_ms ? elapsed - session.delay_ms : 0;
  }
  uint64_t left = mover.remaining_ms > 0 ? static_cast<uint64_t>(mover.remaining_ms) : 0;
  // The bound uses the time left before this move. Remaining is lowered before the check, so a
  // flagged side keeps its negative balance.
  uint64_t limit = saturating_add(margin, left);
  mover.remaining_ms = subtract_ms(mover.remaining_ms, charged);
  if (charged > limit) return {true, charged};

  // period_index only advances while a later period exists, so it stays in range. Under 40/5400:60
  // the 40th move moves the index to 1 and adds 60000 ms.
  const TimeControlPeriod& period = session.periods[mover.period_index];
  mover.remaining_ms = add_ms(mover.remaining_ms, period.increment_ms);
  ++mover.moves_in_period;
  if (period.moves && mover.moves_in_period >= *period.moves) {
    if (mover.period_index + 1 < session.periods.size()) ++mover.period_index;
    mover.moves_in_period = 0;
    mover.remaining_ms = add_ms(mover.remaining_ms, session.periods[mover.period_index].base_ms);
  }
  return {false, charged};
}

}  // namespace

GameClock new_game_clock(const TimeControl& white, const TimeControl& black, ClockStart start) {
  return GameClock{{ClockSide{white, starting_time(white, start), 0, 0},
                    ClockSide{black, starting_time(black, start), 0, 0}}};
}

MoveCharge charge_move(ClockSide& mover, uint64_t elapsed_ms, uint64_t margin_ms) {
  if (mover.time_control.is_unlimited()) return {false, elapsed_ms};
  if (auto allowance = mover.time_control.move_time_ms()) {
    return charge_fixed(mover, *allowance, elapsed_ms, margin_ms);
  }
  return charge_session(mover, *mover.time_control.session(), elapsed_ms, margin_ms);
}

// A move flags when elapsed minus delay exceeds left plus margin, so left + margin + delay is the
// largest elapsed time that does not flag.
std::optional<uint64_t> time_to_flag(const ClockSide& mover, uint64_t margin_ms) {
  if (mover.time_control.is_unlimited()) return std::nullopt;
  if (auto allowance = mover.time_control.move_time_ms()) {
    return saturating_add(*allowance, margin_ms);
  }
  const SessionControl& session = *mover.time_control.session();
  uint64_t left = mover.remaining_ms > 0 ? static_cast<uint64_t>(mover.remaining_ms) : 0;
  uint64_t delay = session.delay_kind != DelayKind::None ? session.delay_ms : 0;
  return saturating_add(saturating_add(left, margin_ms), delay);
}

void credit_hourglass(GameClock& clock, Color mover, uint64_t charged_ms) {
  // The opponent's own session decides the hourglass rule, and an opponent without a session form
  // gains nothing.
  ClockSide& opponent = clock.side(opposite(mover));
  const SessionControl* session = opponent.time_control.session();
  if (session != nullptr && session->hourglass) {
    opponent.remaining_ms = add_ms(opponent.remaining_ms, charged_ms);
  }
}

bool raise_timer_resolution() {
  return true;
}

void restore_timer_resolution() {}

}  // namespace vantorelle
