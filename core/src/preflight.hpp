// The preflight: examines a specification and the host before anything is written, and gathers
// every problem as a coded finding. It is the gate of every run and what `validate` and `plan`
// print.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "config/engine_profile.hpp"
#include "config/tournament_config.hpp"
#include "preflight_report.hpp"

namespace vantorelle {

// Always returns a report (schema_version 2); a run may start only when it holds no blocking
// error. Creates nothing on disk; the only lasting effect is loading the tablebases of `tb`.
PreflightReport run_preflight(const TournamentConfig& config);

// The number of games the configuration schedules for `engines` participants: nothing when it
// depends on results (knockout) or on a pairings file (scheduled), or does not fit 64 bits.
std::optional<std::uint64_t> planned_games_by_formula(const TournamentConfig& config,
                                                      std::uint64_t engines);

}  // namespace vantorelle
