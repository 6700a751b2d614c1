#include "engine/engine_command.hpp"

namespace vantorelle {

EngineCommand engine_command(const EngineProfile& profile) {
  EngineCommand command{profile.name, profile.cmd, profile.args, {}, profile.dir};
  command.env.assign(profile.env.begin(), profile.env.end());
  command.write_timeout_ms = profile.start_timeout_ms;
  return command;
}

}  // namespace vantorelle
