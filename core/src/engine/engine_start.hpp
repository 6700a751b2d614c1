// An engine object for a profile, by the protocol the profile names, and its start. An engine
// whose protocol is to be found (Proto::Auto) is tried as UCI first, then as CECP.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "config/engine_profile.hpp"
#include "engine/engine.hpp"
#include "engine/engine_notices.hpp"
#include "engine/engine_wait_set.hpp"
#include "error.hpp"

namespace vantorelle {

using EnginePtr = std::unique_ptr<Engine>;

// Not started yet: a CecpEngine for Proto::Cecp, else a UciEngine. An engine object whose process
// still runs when it is released kills its process tree. Its warnings go through `notices`
// (engine_notices.hpp; its own when null).
EnginePtr new_engine(const EngineProfile& profile,
                     const std::optional<std::filesystem::path>& transcript,
                     const std::shared_ptr<EngineWaitSet>& waits,
                     const std::shared_ptr<EngineNotices>& notices = nullptr);

// Starts `engine`, new_engine's for the same profile, launched or not. One that fails UCI's
// handshake while its protocol is to be found is started again as CECP; one that was only slow to
// start answers the "uci" the CECP start sends it, and goes on as the UCI engine it is.
Result<EnginePtr> start_engine(EnginePtr engine, const EngineProfile& profile,
                               const std::optional<std::filesystem::path>& transcript,
                               const std::shared_ptr<EngineWaitSet>& waits,
                               const std::shared_ptr<EngineNotices>& notices = nullptr);

}  // namespace vantorelle
