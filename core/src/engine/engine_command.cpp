#include "engine/engine_command.hpp"

namespace vantorelle {

EngineCommand engine_command(const EngineProfile& profile) {
  EngineCommand command{profile.name, profile.cmd, profile.args, {}, profile.dir};
  command.env.assign(profile.env.begin(), profile.env.end());
  command.write_timeout_ms = profile.start_timeout_ms;
  return command;
}

std::string engine_program(std::string_view cmd, const std::optional<std::filesystem::path>& dir) {
  const std::filesystem::path path(cmd);
  if (!dir || path.is_absolute() || !path.has_parent_path()) return std::string(cmd);
  return (*dir / path).string();
}

}  // namespace vantorelle
