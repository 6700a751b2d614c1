// The command that starts an engine, taken from its profile, and why a command starts none.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config/engine_profile.hpp"
#include "engine/process.hpp"

namespace vantorelle {

// The environment variable, and its one value, by which a user keeps every engine in this
// program's session, where the run's engines share one session's part of a loaded machine and
// take no more of it from other work than any one program does; and where their nice value, and
// that of a run started under `nice`, ranks them against that session alone.
inline constexpr std::string_view kEngineSessionsVariable = "VANTORELLE_ENGINE_SESSIONS";
inline constexpr std::string_view kSharedEngineSessions = "shared";

// Whether this program's environment keeps the engines in its session, as it says now.
bool engines_share_session();

// The profile's display name, command, arguments, environment (in the map's key order) and
// working directory, and a session of its own unless engines_share_session().
EngineCommand engine_command(const EngineProfile& profile);

// The program a launch of `cmd` in the working directory `dir` starts. A relative command with a
// directory part ("sub/sf") lies inside `dir` when one is given, as it does for a shell started
// there; a relative `dir` counts from our own current directory. An absolute command, a bare
// program name (looked for on PATH) and any command without `dir` stay as written. The preflight
// looks for engines by the same rule, so what it finds is what the launch starts.
std::string engine_program(std::string_view cmd, const std::optional<std::filesystem::path>& dir);

// Why an engine command starts no program, said in the words of the configuration: a directory, a
// file without the execute permission, a "~" that nothing expands, arguments written into `cmd`.
// The launch and the preflight ask only once a command has failed, so a command that works costs
// nothing here.
struct CommandProblem {
  // What the command names, as a clause: "'/opt/sf' is a directory, not a program".
  std::string what;
  // What to write instead, as a clause without a capital or a final period.
  std::string fix;

  // The fix as a sentence of its own, as a report's fix line gives it.
  std::string fix_sentence() const;
};

// The problem of `cmd` started in the working directory `dir` (the rule of engine_program), or
// nothing when it names a program this process may start, or a file that is simply not there
// (for which "No such file or directory" says it all).
std::optional<CommandProblem> diagnose_engine_command(
    std::string_view cmd, const std::optional<std::filesystem::path>& dir);

}  // namespace vantorelle
