// Kibitzers: engines that watch the games of a run and analyse the positions, never playing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "config/engine_profile.hpp"
#include "config/key_declaration.hpp"
#include "config/tournament_config.hpp"
#include "error.hpp"

namespace vantorelle {

// One profile per `kibitzer` entry, in order. Simpler than engine resolution: no `each`, no
// unique names, no time-control text. The name is `name`, else the command's file stem, else
// "kibitzer{}" with the entry's position (kibitzer_name); the time is `st` seconds per move,
// 1 second when neither `st` nor a limit that ends each search by itself and that the kibitzer's
// protocol carries (config/search_limit_keys.hpp) is given, else unlimited. Books, pondering, trust, margin and overhead are always off. The first failing
// entry ends the resolution.
Result<std::vector<EngineProfile>> resolve_kibitzers(const TournamentConfig& spec);

// The name the kibitzer of entry `position` (0-based) is shown by.
std::string kibitzer_name(const EngineConfig& entry, size_t position);

// Why `key`, a key that only engines that play games read (Key::players_only), does nothing in a
// kibitzer's entry, and the remedy.
NoEffect kibitzer_ignores(std::string_view key);

// resolve_kibitzers, its failure under the key of the entry: "kibitzer[0].st".
Keyed<std::vector<EngineProfile>> check_kibitzer_entries(const TournamentConfig& spec);

}  // namespace vantorelle
