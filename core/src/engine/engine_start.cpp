/*
 * Builds the engine object for a profile's protocol and starts it. For Proto::Auto, new_engine
 * hands out a UciEngine, and start_engine tries it first, then launches a fresh CecpEngine. If the
 * CECP start caught a UCI answer, that process and line are handed to a new UciEngine, so no third
 * launch happens.
 */
#include "engine/engine_start.hpp"

#include <utility>

#include "engine/cecp.hpp"
#include "engine/uci.hpp"

namespace vantorelle {

EnginePtr new_engine(const EngineProfile& profile,
                     const std::optional<std::filesystem::path>& transcript,
                     const std::shared_ptr<EngineWaitSet>& waits,
                     const std::shared_ptr<EngineNotices>& notices) {
  if (profile.proto == Proto::Cecp) {
    return std::make_unique<CecpEngine>(profile, transcript, waits, notices);
  }
  return std::make_unique<UciEngine>(profile, transcript, waits, notices);
}

Result<EnginePtr> start_engine(EnginePtr engine, const EngineProfile& profile,
                               const std::optional<std::filesystem::path>& transcript,
                               const std::shared_ptr<EngineWaitSet>& waits,
                               const std::shared_ptr<EngineNotices>& notices) {
  if (profile.proto != Proto::Auto) {
    if (auto started = engine->start(); !started) return std::unexpected(started.error());
    return engine;
  }
  if (engine->start()) return engine;
  // A failed UCI start may leave its process running; it is quit before the CECP attempt launches
  // its own.
  if (engine->is_alive()) engine->quit();
  auto cecp = std::make_unique<CecpEngine>(profile, transcript, waits, notices);
  auto started = cecp->start();
  if (started) return cecp;
  auto answer = cecp->take_uci_answer();
  // With no UCI answer caught, the CECP start's own error is the result.
  if (!answer) return std::unexpected(started.error());
  auto uci = std::make_unique<UciEngine>(profile, transcript, waits, notices);
  // The process the CECP attempt launched is moved over with the answer line it already read.
  if (auto taken = uci->take_over_start(std::move(answer->process), answer->line); !taken) {
    return std::unexpected(taken.error());
  }
  return uci;
}

}  // namespace vantorelle
