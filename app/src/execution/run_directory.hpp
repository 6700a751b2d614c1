// The steps `run`, `resume` and the headless run share before a tournament starts: the preflight
// gate and the tournament specification recorded as the run directory's config.toml.
#pragma once

#include <filesystem>
#include <functional>

#include "config/tournament_config.hpp"
#include "error.hpp"
#include "error_chain.hpp"
#include "preflight/preflight_report.hpp"

namespace vantorelle {

// How a command that starts a run tells the preflight's blocking findings; without one they are
// rendered as `validate` shows them.
using PreflightRefusal = std::function<AppError(const PreflightReport&)>;

// The report when it holds no blocking error; otherwise the error `refuse` makes of it, or the one
// whose message is the rendered findings.
AppResult<PreflightReport> preflight_or_fail(const TournamentConfig& config,
                                             const PreflightRefusal& refuse = {});

// The step that readies a run directory for a new tournament: it may set the previous
// tournament's event log aside.
using DirectoryPreparation = std::function<AppResult<void>()>;

// Readies `dir` through `prepare` and records `config` there as config.toml, in an order that a
// kill at any moment cannot turn into a replay of the tournament being replaced: the new
// specification is written beside config.toml (as config.toml.tmp) and made durable first; then
// `prepare` runs; only after it succeeds does the new file take the name config.toml, a name that
// the opening of the event log, which every caller does next, makes durable with its sync of the
// directory. A kill
// before `prepare` has set the log aside leaves the previous tournament as it was; a kill after
// it leaves the staged file with no log, which resume refuses (resume_from_log). A failure of
// `prepare` removes the staged file while the previous log is still in place. Fails with
// "serializing config" around the rendering error, with the file system's text under
// "writing {path}", or with the error of `prepare` unchanged.
AppResult<void> record_config_toml(const TournamentConfig& config, const std::filesystem::path& dir,
                                   const DirectoryPreparation& prepare);

}  // namespace vantorelle
