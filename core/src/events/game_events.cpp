/*
 * Turns a side's signed remaining time into the unsigned clock figure a move event records.
 */
#include "events/game_events.hpp"

#include <limits>

namespace vantorelle {

uint64_t move_clock_ms(const ClockSide& mover) {
  if (mover.time_control.is_unlimited()) return std::numeric_limits<uint64_t>::max();
  return mover.remaining_ms < 0 ? 0 : static_cast<uint64_t>(mover.remaining_ms);
}

}  // namespace vantorelle
