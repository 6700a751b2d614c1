// The command that starts an engine, taken from its profile.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config/engine_profile.hpp"
#include "engine/process.hpp"

namespace vantorelle {

// The profile's display name, command, arguments, environment (in the map's key order) and
// working directory.
EngineCommand engine_command(const EngineProfile& profile);

// The program a launch of `cmd` in the working directory `dir` starts. A relative command with a
// directory part ("sub/sf") lies inside `dir` when one is given, as it does for a shell started
// there; a relative `dir` counts from our own current directory. An absolute command, a bare
// program name (looked for on PATH) and any command without `dir` stay as written. The preflight
// looks for engines by the same rule, so what it finds is what the launch starts.
std::string engine_program(std::string_view cmd, const std::optional<std::filesystem::path>& dir);

}  // namespace vantorelle
