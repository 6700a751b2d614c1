// The game clock: both sides' thinking time during one game.
//
// Each side starts from its own time control. The game loop charges every engine move to the
// mover (book moves are not charged); a move that takes longer than the time left plus the
// engine's margin flags. The clock belongs to the thread that plays the game.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

#include "clock/time_control.hpp"
#include "color.hpp"

namespace vantorelle {

// Time left on a clock without a time limit.
constexpr int64_t kUnlimitedRemainingMs = std::numeric_limits<int64_t>::max();

struct ClockSide {
  TimeControl time_control;  // as played in this game (already scaled)
  int64_t remaining_ms = 0;  // negative after a flag fall
  size_t period_index = 0;   // the current period of the session form
  uint32_t moves_in_period = 0;
};

struct GameClock {
  std::array<ClockSide, 2> sides;  // White, then Black

  ClockSide& side(Color c) { return sides[c == Color::White ? 0 : 1]; }
  const ClockSide& side(Color c) const { return sides[c == Color::White ? 0 : 1]; }
};

struct MoveCharge {
  bool flagged = false;
  uint64_t charged_ms = 0;  // the elapsed time less any delay
};

// Each side at its first period with no moves made: unlimited sides hold kUnlimitedRemainingMs,
// fixed-time sides their time per move, session sides the first period's base time, and under
// ClockStart::BasePlusIncrement that period's increment too.
GameClock new_game_clock(const TimeControl& white, const TimeControl& black,
                         ClockStart start = ClockStart::Base);

// Charges one move of `elapsed_ms` to the mover. Fixed time per move flags when elapsed exceeds
// the time plus the margin and otherwise restores the full time. Sessions deduct the delay,
// flag when the charge exceeds the margin plus the time left (counted as 0 when not positive),
// and otherwise add the increment and, when the period's moves are made, move on to the next
// period (the last one begins again) and add its base time. Unlimited clocks never change.
MoveCharge charge_move(ClockSide& mover, uint64_t elapsed_ms, uint64_t margin_ms);

// The longest the mover's next move may take without its flag falling under charge_move with
// `margin_ms`: the time per move, or the time left (counted as 0 when not positive) and any delay,
// plus the margin; nothing for an unlimited clock.
std::optional<uint64_t> time_to_flag(const ClockSide& mover, uint64_t margin_ms);

// After a move that did not flag: under the hourglass rule of the opponent's session control the
// opponent gains the time the mover was charged.
void credit_hourglass(GameClock& clock, Color mover, uint64_t charged_ms);

// Fine timer resolution for short time controls. Linux timers already wake within well under a
// millisecond, so there is nothing to ask for: raising reports success and restoring does nothing.
bool raise_timer_resolution();
void restore_timer_resolution();

}  // namespace vantorelle
