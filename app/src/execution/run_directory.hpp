// The steps `run`, `resume` and the headless run share before a tournament starts: the preflight
// gate and the tournament specification recorded as the run directory's config.toml.
#pragma once

#include <filesystem>
#include <functional>

#include "config/tournament_config.hpp"
#include "preflight/preflight_report.hpp"
#include "error.hpp"
#include "error_chain.hpp"

namespace vantorelle {

// How a command that starts a run tells the preflight's blocking findings; without one they are
// rendered as `validate` shows them.
using PreflightRefusal = std::function<AppError(const PreflightReport&)>;

// The report when it holds no blocking error; otherwise the error `refuse` makes of it, or the one
// whose message is the rendered findings.
AppResult<PreflightReport> preflight_or_fail(const TournamentConfig& config,
                                             const PreflightRefusal& refuse = {});

// Writes the tournament specification as `dir`/config.toml, replacing the file atomically. Fails
// with "serializing config" around the rendering error, or with the file system's text under
// "writing {path}".
AppResult<void> write_config_toml(const TournamentConfig& config, const std::filesystem::path& dir);

}  // namespace vantorelle
