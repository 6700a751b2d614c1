// The preflight's warnings about keys that are set and take no effect where they stand: every key
// whose declaration carries a condition is asked, in every table of the specification, and each
// key whose condition fails gets one warning naming the key, the reason and the remedy.
#pragma once

#include <span>

#include "config/engine_profile.hpp"
#include "config/tournament_config.hpp"
#include "preflight/preflight_report.hpp"

namespace vantorelle {

// `engines` are the profiles validation gave for `config.engine`, in order; they name the engine
// in a warning about a key of its entry. The keys of `[[engine]]` entries and of `[each]` are
// asked where they are written (an entry's key filled in from `[each]` is the `[each]` key's).
// A `[[kibitzer]]` entry's keys are asked as a player's are, and each key that only players read
// (Key::players_only) is warned as ignored; the keys of `[[player]]` entries are not asked. A
// warning's code is the key's path without entry numbers, "-" written "_", followed by ".unused",
// unless the condition names its own.
void warn_keys_without_effect(PreflightReport& report, const TournamentConfig& config,
                              std::span<const EngineProfile> engines);

}  // namespace vantorelle
