#include "engine/probe.hpp"

#include <fmt/format.h>

#include "config/engine_profile.hpp"
#include "engine/cecp.hpp"
#include "engine/uci.hpp"

namespace vantorelle {
namespace {

constexpr std::uint64_t kProbeTimeoutMs = 10000;

EngineProfile probe_profile(std::string_view command,
                            const std::optional<std::filesystem::path>& dir, Proto protocol,
                            const std::vector<std::string>& args) {
  EngineProfile profile;
  profile.name = command_file_stem(command).value_or(std::string(command));
  place_engine_command(profile, std::string(command), dir);
  profile.args = args;
  profile.proto = protocol;
  profile.start_timeout_ms = kProbeTimeoutMs;
  profile.stall_timeout_ms = kProbeTimeoutMs;
  return profile;
}

// Starts the engine and, once it answered, reports it as `protocol` under `own_name` if it gave
// one. The engine is shut down in every case.
template <typename Adapter, typename OwnName>
Result<ProbeReport> probe_with(const EngineProfile& profile, std::string_view protocol,
                               OwnName own_name) {
  Adapter engine(profile, std::nullopt);
  auto started = engine.start();
  if (!started) {
    engine.quit();
    return std::unexpected(started.error());
  }
  ProbeReport report{own_name(engine).value_or(profile.name), std::string(protocol),
                     engine.options()};
  engine.quit();
  return report;
}

}  // namespace

Result<ProbeReport> probe_engine(std::string_view command,
                                 const std::optional<std::filesystem::path>& dir, Proto protocol,
                                 const std::vector<std::string>& args, const ProbeNotice& notice) {
  auto profile = probe_profile(command, dir, protocol, args);
  const bool automatic = protocol == Proto::Auto && notice;
  if (protocol != Proto::Cecp) {
    if (automatic) {
      notice(
          fmt::format("trying UCI first: up to {} s for the engine to answer \"uci\" with "
                      "\"uciok\", then CECP",
                      kProbeTimeoutMs / 1000));
    }
    auto uci =
        probe_with<UciEngine>(profile, "uci", [](const UciEngine& e) { return e.id_name(); });
    // A command that cannot be started fails CECP the same way.
    if (uci || protocol == Proto::Uci || is_spawn_failure(uci.error())) return uci;
    if (automatic) {
      notice(
          fmt::format("no UCI handshake ({}); trying CECP: up to {} s for the engine's "
                      "features",
                      uci.error().display(), kProbeTimeoutMs / 1000));
    }
  }
  return probe_with<CecpEngine>(profile, "cecp", [](const CecpEngine& e) { return e.myname(); });
}

}  // namespace vantorelle
