// Whether an engine's command starts an interpreter (python3, perl, node...) rather than the
// engine's own program: the interpreter then runs the engine's script, and its own work (and any
// change of it) is in the engine's CPU time while the recorded binary stays the interpreter's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantorelle {

// The file name of `cmd` when it names a known interpreter, its version ("python3.11") included;
// nothing otherwise or without a command.
std::optional<std::string> interpreter_name(const std::optional<std::string>& cmd);

}  // namespace vantorelle
