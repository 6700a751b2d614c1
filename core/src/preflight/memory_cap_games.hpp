// What a memory limit makes of `concurrency`: the resource pool admits a game only while the memory
// its engines declare fits beside the games in play, so a limit that holds fewer games than there
// are workers leaves workers waiting, and the run plays fewer games at once than it was told to.
// Said before the run, with the figures the count comes from, as otherwise nothing shows it.
#pragma once

#include <cstdint>
#include <span>

#include "config/engine_profile.hpp"
#include "config/tournament_config.hpp"
#include "preflight/preflight_report.hpp"

namespace vantorelle {

// How many games a run may play at once, memory aside: one per worker (`concurrency`, at least 1),
// and no more than the planned games when they are known.
std::uint64_t games_at_once(const TournamentConfig& config, const PreflightReport& report);

// The warning `resources.memory_cap_limits_games` when `resources.max-memory-mb` admits fewer of
// the run's largest games at once than it has workers (`concurrency`, at most the planned games).
// Nothing without a limit or a resource plan.
void add_memory_cap_warning(PreflightReport& report, const TournamentConfig& config,
                            std::span<const EngineProfile> engines);

}  // namespace vantorelle
