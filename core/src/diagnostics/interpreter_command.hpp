// Whether an engine's command starts an interpreter (python3, perl, node...) rather than the
// engine's own program: the interpreter then runs the engine's script, and its own work (and any
// change of it) is in the engine's CPU time while the recorded binary stays the interpreter's.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/tournament_config.hpp"
#include "diagnostics/run_analysis.hpp"
#include "engine/interpreters.hpp"

namespace vantorelle {

// The interpreter an engine's command starts, by its file name: the command's own
// (interpreter_name), the program `env` runs when the command is env (its options and VAR=value
// assignments passed over), else the one the `#!` line of the program file names, directly or
// through env, shells left out there (a shell script in front of an engine is a wrapper that most
// often execs it). The file is the one a launch of `cmd` in `dir` starts; a file that cannot be
// read, or is no regular file, names none.
std::optional<std::string> engine_interpreter(const std::optional<std::string>& cmd,
                                              const std::vector<std::string>& args,
                                              const std::optional<std::filesystem::path>& dir);

// The interpreter in front of the anchor in `run`, whose `engine` entry is `entry`: where the run
// read the anchor engine's processes, the known interpreter that ran among them (none when none
// did), whatever started it; else the one the entry's command starts (engine_interpreter).
std::optional<std::string> run_interpreter(const RunAnalysis& run, const EngineConfig& entry);

}  // namespace vantorelle
