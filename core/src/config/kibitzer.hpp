// Kibitzers: engines that watch the games of a run and analyse the positions, never playing.
#pragma once

#include <vector>

#include "config/engine_profile.hpp"
#include "config/tournament_config.hpp"
#include "error.hpp"

namespace vantorelle {

// One profile per `kibitzer` entry, in order. Simpler than engine resolution: no `each`, no
// unique names, no time-control text. The name is `name`, else the command's file stem, else
// "kibitzer{}" with the entry's position; the time is `st` seconds per move, 1 second when
// neither `st` nor a limit of each search (config/search_limit_keys.hpp) is given, else unlimited.
// Books, pondering, trust, margin and overhead are always off. The first failing entry ends the
// resolution.
Result<std::vector<EngineProfile>> resolve_kibitzers(const TournamentConfig& spec);

// resolve_kibitzers, its failure under the key of the entry: "kibitzer[0].st".
Keyed<std::vector<EngineProfile>> check_kibitzer_entries(const TournamentConfig& spec);

}  // namespace vantorelle
