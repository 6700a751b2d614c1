// The preflight's view of the schedule: how many games a specification plans and how many
// openings it has, found by building the scheduler a run would build and discarding it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "config/engine_profile.hpp"
#include "config/tournament_config.hpp"
#include "preflight/preflight_report.hpp"
#include "scheduler/scheduler.hpp"

namespace vantorelle {

// The games the configuration schedules for `engines` participants, rounds, games and seeds of 0
// counting as 1: nothing when they depend on results (knockout) or on a pairings file
// (scheduled), or when the number does not fit 64 bits.
std::optional<std::uint64_t> planned_games_by_formula(const TournamentConfig& config,
                                                      std::uint64_t engines);

// The same count from a built scheduler's own participants, rounds, games and seeds.
std::optional<std::uint64_t> planned_games_by_scheduler(const Scheduler& scheduler);

// Planned games, the opening count, and the findings on the opening file and the pairings file.
// With `genfens` nothing is built, since that would start an engine: the formula counts the
// games and a warning says the openings come only at start.
void check_schedule(PreflightReport& report, const TournamentConfig& config,
                    std::span<const EngineProfile> engines);

}  // namespace vantorelle
