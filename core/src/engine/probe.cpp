#include "engine/probe.hpp"

#include <fmt/format.h>

#include "config/engine_profile.hpp"
#include "engine/cecp.hpp"
#include "engine/uci.hpp"
#include "util/text.hpp"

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

// The report of the started `engine` as `protocol`, under `own_name` if it gave one; the engine
// is shut down.
template <typename Adapter, typename OwnName>
ProbeReport report_and_quit(Adapter& engine, const EngineProfile& profile,
                            std::string_view protocol, OwnName own_name) {
  ProbeReport report{own_name(engine).value_or(profile.name), std::string(protocol),
                     engine.options()};
  engine.quit();
  return report;
}

std::optional<std::string> uci_name(const UciEngine& engine) {
  return engine.id_name();
}

Result<ProbeReport> probe_uci(const EngineProfile& profile) {
  UciEngine engine(profile, std::nullopt);
  if (auto started = engine.start(); !started) {
    engine.quit();
    return std::unexpected(started.error());
  }
  return report_and_quit(engine, profile, "uci", uci_name);
}

// A UCI engine slow to start says nothing in the UCI attempt and answers the "uci" that the CECP
// start sends a silent engine: in the automatic mode it is a UCI engine, and its handshake goes
// on in that process.
Result<ProbeReport> probe_cecp(const EngineProfile& profile, bool automatic,
                               const ProbeNotice& notice) {
  CecpEngine engine(profile, std::nullopt);
  auto started = engine.start();
  if (started) {
    return report_and_quit(engine, profile, "cecp", [](const CecpEngine& e) { return e.myname(); });
  }
  auto answer = automatic ? engine.take_uci_answer() : std::nullopt;
  engine.quit();
  if (!answer) return std::unexpected(started.error());
  if (notice) {
    notice(
        fmt::format("the engine answered \"uci\" late, with \"{}\": it speaks UCI and was "
                    "slow to start; up to {} s for the rest of its UCI handshake",
                    escape_control_characters(answer->line), kProbeTimeoutMs / 1000));
  }
  UciEngine uci(profile, std::nullopt);
  if (auto taken = uci.take_over_start(std::move(answer->process), answer->line); !taken) {
    uci.quit();
    return std::unexpected(taken.error());
  }
  return report_and_quit(uci, profile, "uci", uci_name);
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
    auto uci = probe_uci(profile);
    // A command that cannot be started fails CECP the same way.
    if (uci || protocol == Proto::Uci || is_spawn_failure(uci.error())) return uci;
    if (automatic) {
      notice(
          fmt::format("no UCI handshake ({}); trying CECP: up to {} s for the engine's "
                      "features",
                      uci.error().display(), kProbeTimeoutMs / 1000));
    }
  }
  return probe_cecp(profile, protocol == Proto::Auto, automatic ? notice : ProbeNotice{});
}

}  // namespace vantorelle
