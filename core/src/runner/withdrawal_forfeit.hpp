// The game of a withdrawn engine: decided without starting either engine, announced and ended
// on the bus like a played game so the log shows it.
#pragma once

#include <optional>
#include <string>

#include "config/engine_profile.hpp"
#include "events/event_bus.hpp"
#include "records/game_record.hpp"
#include "scheduler/game_job.hpp"

namespace vantorelle {

// The withdrawn side loses; both withdrawn is a draw with nobody at fault. Publishes game_started
// and game_ended. At least one reason is present.
GameRecord withdrawal_forfeit(const GameJob& job, const EngineProfile& white,
                              const EngineProfile& black,
                              const std::optional<std::string>& white_reason,
                              const std::optional<std::string>& black_reason, EventBus& bus);

}  // namespace vantorelle
