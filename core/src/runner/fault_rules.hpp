// What a played game's faults do to the run: an engine that faults too often is disqualified,
// and with `recover` off any fault stops the tournament.
//
// A fault is an illegal move, a protocol violation, a crash or a stall; a time forfeit is not.
#pragma once

#include <cstdint>
#include <optional>

#include "events/event_bus.hpp"
#include "records/game_result.hpp"
#include "run_control/control.hpp"
#include "runner/tournament_state.hpp"

namespace vantorelle {

bool is_fault_termination(Termination reason);

// The "disqualify" action for the engine at fault once its crashes and illegal moves in the
// standings reach `max_crashes`, or nothing. Call it after the game was recorded. The caller
// withdraws the engine, unless it was withdrawn before, and then publishes the action.
std::optional<OperatorAction> fault_limit_action(const TournamentState& state,
                                                 const RecordedGameInput& game,
                                                 uint64_t game_number,
                                                 std::optional<uint64_t> max_crashes);

// With `recover` off, a fault requests the stop with cause "engine-failure" and publishes the
// "stop" action naming the engine at fault. Whether it did.
bool stop_on_engine_failure(RunControl& control, EventBus& bus, const RecordedGameInput& game,
                            uint64_t game_number, bool recover);

}  // namespace vantorelle
