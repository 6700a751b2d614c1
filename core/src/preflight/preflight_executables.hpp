// Finding the programs a run would start, the way the preflight looks for them: engine commands
// and the bbpPairings executable.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "config/tournament_config.hpp"
#include "preflight/preflight_report.hpp"

namespace vantorelle {

// The executable `command` would start, by the rule the engine launch follows (engine_program): a
// command with a directory part is taken as it stands when absolute, else below `base_dir` when
// given, else below the current directory. A bare name is looked for as the spawner looks for it
// (platform::find_executable); `base_dir` is not consulted for it. Nothing when no candidate
// qualifies.
std::optional<std::filesystem::path> resolve_executable(
    std::string_view command, const std::optional<std::filesystem::path>& base_dir);

// The candidate when it is a regular file this process may execute, else nothing.
std::optional<std::filesystem::path> probe_executable_candidate(
    const std::filesystem::path& candidate);

// The builtin preview pairer gets its warning; otherwise the bbpPairings executable
// (`pairing-engine`, or the default program on PATH) must resolve.
void check_pairing_backend(PreflightReport& report, const TournamentConfig& config);

}  // namespace vantorelle
