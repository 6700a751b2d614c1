// The number of games a format schedules from its counts alone: participants, rounds, games per
// encounter and seeds, each as scheduled (a configured 0 counting as 1), and an SPRT's budget.
#pragma once

#include <cstdint>
#include <optional>

#include "config/tournament_config.hpp"

namespace vantorelle {

// Nothing when the number depends on results (knockout) or on a pairings file (scheduled), or
// when it does not fit 64 bits.
std::optional<std::uint64_t> planned_game_count(const TournamentConfig& config,
                                                std::uint64_t participants, std::uint64_t rounds,
                                                std::uint64_t games, std::uint64_t seeds);

}  // namespace vantorelle
