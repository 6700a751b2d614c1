// The preflight: examines a specification and the host before anything is written, and gathers
// every problem as a coded finding. It is the gate of every run and what `validate` and `plan`
// print.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "config/engine_profile.hpp"
#include "config/tournament_config.hpp"
#include "host/hardware_profile.hpp"
#include "preflight/preflight_report.hpp"

namespace vantorelle {

// The machine as the preflight judges a specification against it.
struct PreflightHost {
  HardwareProfile hardware;
  std::optional<std::uint64_t> available_memory_mb{};  // MiB; absent when the machine does not say
};

// Always returns a report (schema_version 2); a run may start only when it holds no blocking
// error. Creates nothing on disk; the only lasting effect is loading the tablebases of `tb`. The
// host is this machine as it is now.
PreflightReport run_preflight(const TournamentConfig& config);

// The same against the machine `host` describes.
PreflightReport run_preflight(const TournamentConfig& config, PreflightHost host);

// The preflight's warnings that the specification gives whatever machine plays it (none about
// the host's CPUs, memory, executables or outputs): what a controller that hands the games to
// other machines can tell before they start. Nothing for an engine tournament validation refuses.
std::vector<PreflightIssue> specification_warnings(const TournamentConfig& config);

// The preflight's checks of where a run writes, alone: the run directory, every output and, for
// an engine tournament, the transcript files. What a continued run passes before it writes.
PreflightReport preflight_outputs(const TournamentConfig& config);

// The part of the preflight that finds each engine's working directory and executable as the run
// would, its findings added to `report`.
void check_engine_executables(PreflightReport& report, std::span<const EngineProfile> engines);

}  // namespace vantorelle
