/*
 * Probes an engine by building a profile from the bare command, starting it under UCI or CECP, and
 * reporting its own name and declared options. probe_engine tries UCI first unless CECP is asked
 * for, then falls back to CECP in a new process. probe_cecp can hand a late "uci" answer to a UCI
 * adapter, which carries on the handshake in that same process. Every path quits each adapter it
 * started before returning.
 */
#include "engine/probe.hpp"

#include <fmt/format.h>

#include "config/engine_profile.hpp"
#include "engine/cecp.hpp"
#include "engine/uci.hpp"
#include "util/text.hpp"

namespace vantorelle {
namespace {

// "10 s", "2.5 s".
std::string seconds_text(std::uint64_t ms) {
  // Milliseconds become fractional seconds: 2500 gives 2.5, and 10000 gives 10.
  return fmt::format("{} s", static_cast<double>(ms) / 1000.0);
}

EngineProfile probe_profile(std::string_view command,
                            const std::optional<std::filesystem::path>& dir, Proto protocol,
                            const std::vector<std::string>& args, std::uint64_t timeout_ms) {
  EngineProfile profile;
  // When no file stem can be taken from the command, the whole command text becomes the display
  // name.
  profile.name = command_file_stem(command).value_or(std::string(command));
  place_engine_command(profile, std::string(command), dir);
  profile.args = args;
  profile.proto = protocol;
  profile.start_timeout_ms = timeout_ms;
  // The one timeout bounds both the start handshake and any stall while probing.
  profile.stall_timeout_ms = timeout_ms;
  return profile;
}

// The report of the started `engine` as `protocol`, under `own_name` if it gave one; the engine
// is shut down.
template <typename Adapter, typename OwnName>
ProbeReport report_and_quit(Adapter& engine, const EngineProfile& profile,
                            std::string_view protocol, OwnName own_name) {
  // The profile's name stands in when the engine gave no name of its own, and the report is built
  // before the engine is quit.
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
    // Read before report_and_quit, which quits the engine.
    const bool complete = engine.features_complete();
    auto report =
        report_and_quit(engine, profile, "cecp", [](const CecpEngine& e) { return e.myname(); });
    report.declaration_complete = complete;
    return report;
  }
  // Only with Proto::Auto is a late "uci" answer looked for; otherwise the CECP failure stands.
  auto answer = automatic ? engine.take_uci_answer() : std::nullopt;
  engine.quit();
  if (!answer) return std::unexpected(started.error());
  if (notice) {
    notice(fmt::format(
        "the engine answered \"uci\" late, with \"{}\": it speaks UCI and was "
        "slow to start; up to {} for the rest of its UCI handshake",
        escape_control_characters(answer->line), seconds_text(profile.start_timeout_ms)));
  }
  UciEngine uci(profile, std::nullopt);
  // The UCI adapter takes over the CECP start's process with the answer line already read, so the
  // handshake resumes without starting the engine again.
  if (auto taken = uci.take_over_start(std::move(answer->process), answer->line); !taken) {
    uci.quit();
    return std::unexpected(taken.error());
  }
  return report_and_quit(uci, profile, "uci", uci_name);
}

}  // namespace

Result<ProbeReport> probe_engine(std::string_view command,
                                 const std::optional<std::filesystem::path>& dir, Proto protocol,
                                 const std::vector<std::string>& args, const ProbeNotice& notice,
                                 std::uint64_t start_timeout_ms) {
  auto profile = probe_profile(command, dir, protocol, args, start_timeout_ms);
  // Notices need both Proto::Auto and a set notice; without one, Auto still falls back but
  // silently.
  const bool automatic = protocol == Proto::Auto && notice;
  if (protocol != Proto::Cecp) {
    if (automatic) {
      notice(
          fmt::format("trying UCI first: up to {} for the engine to answer \"uci\" with "
                      "\"uciok\", then CECP",
                      seconds_text(start_timeout_ms)));
    }
    auto uci = probe_uci(profile);
    // A command that cannot be started fails CECP the same way.
    if (uci || protocol == Proto::Uci || is_spawn_failure(uci.error())) return uci;
    if (automatic) {
      notice(
          fmt::format("no UCI handshake ({}); trying CECP: up to {} for the engine's "
                      "features",
                      uci.error().display(), seconds_text(start_timeout_ms)));
    }
  }
  // CECP may take a UCI answer whenever Auto was asked, even when no notice is set.
  return probe_cecp(profile, protocol == Proto::Auto, automatic ? notice : ProbeNotice{});
}

}  // namespace vantorelle
