// The refusals of single values: every key whose declaration names values it refuses
// (`refuse_when`) is asked, in every table of the specification it is written in.
#pragma once

#include "config/config_fault.hpp"
#include "config/key_declaration.hpp"
#include "config/tournament_config.hpp"

namespace vantorelle {

// The first refused value of the tables, in declaration order, as a fault under the key's path
// ("games", "resign.movecount"), or nothing. An optional key is asked only when written; a plain
// one always, so a default that a declaration refuses is a fault of the declaration. The keys of
// `[[engine]]`, `[[kibitzer]]` and `[each]` entries are asked by refuse_entry_values instead, as
// each entry is resolved: their refusals name the entry, and resolving it gives the name.
Keyed<void> refuse_single_values(const TournamentConfig& spec);

// The first refused value of one entry (an engine's laid over `[each]`, or a kibitzer's), under
// the key's name within the entry ("stall-timeout"), as the other faults of resolving it are.
Keyed<void> refuse_entry_values(const EngineConfig& entry, const KeyHolder& holder);

}  // namespace vantorelle
