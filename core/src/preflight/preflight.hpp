// The preflight: examines a specification and the host before anything is written, and gathers
// every problem as a coded finding. It is the gate of every run and what `validate` and `plan`
// print.
#pragma once

#include "config/tournament_config.hpp"
#include "preflight/preflight_report.hpp"

namespace vantorelle {

// Always returns a report (schema_version 2); a run may start only when it holds no blocking
// error. Creates nothing on disk; the only lasting effect is loading the tablebases of `tb`.
PreflightReport run_preflight(const TournamentConfig& config);

}  // namespace vantorelle
