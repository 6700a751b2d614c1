// Resolving one `engine` entry of a specification into its EngineProfile: the entry laid over
// `each`, defaults filled, a display name unique within the tournament, the time control, the
// working directory and the resource demand.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/engine_config.hpp"
#include "config/engine_profile.hpp"
#include "config/tournament_config.hpp"
#include "error.hpp"

namespace vantorelle {

// The entry with every single-valued key it leaves out taken from `each`; `args` and `init` from
// `each` when the entry's list is empty (never concatenated); `env` and `option` gain the keys of
// `each` they lack (compared exactly). `name` never comes from `each`.
EngineConfig overlay_each(const EngineConfig& entry, const std::optional<EngineConfig>& each);

// One entry of `spec.engine`. `names_given` holds the display names of the earlier entries; the
// new one is added to it. A repeated name gets "#2", "#3"... appended. Every failure is a Config
// error; messages about the entry name it by its display name.
Result<EngineProfile> resolve_engine_profile(const EngineConfig& entry,
                                             const TournamentConfig& spec,
                                             std::vector<std::string>& names_given);

}  // namespace vantorelle
