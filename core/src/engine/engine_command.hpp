// The command that starts an engine, taken from its profile.
#pragma once

#include "config/engine_profile.hpp"
#include "engine/process.hpp"

namespace vantorelle {

// The profile's display name, command, arguments, environment (in the map's key order) and
// working directory.
EngineCommand engine_command(const EngineProfile& profile);

}  // namespace vantorelle
