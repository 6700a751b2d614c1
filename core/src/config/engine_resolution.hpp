// Resolving one `engine` entry of a specification into its EngineProfile: the entry laid over
// `each`, defaults filled, a display name unique within the tournament, the time control, the
// working directory and the resource demand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "config/config_fault.hpp"
#include "config/engine_config.hpp"
#include "config/engine_profile.hpp"
#include "config/key_path.hpp"
#include "config/tournament_config.hpp"
#include "error.hpp"

namespace vantorelle {

// The entry with every single-valued key it leaves out taken from `each`; `args` and `init` from
// `each` when the entry's list is empty (never concatenated); `env` and `option` gain the keys of
// `each` they lack (compared exactly). `name` never comes from `each`.
EngineConfig overlay_each(const EngineConfig& entry, const std::optional<EngineConfig>& each);

// The name an entry (laid over `each`) asks for: its `name`, else the file stem of `cmd`, else the
// whole `cmd`. Its display name differs when an earlier engine already took this one.
std::string engine_base_name(const EngineConfig& entry);

// The display names given so far. A repeated name gets the first of "#2", "#3"... that is free;
// the search for each name resumes where the last one ended, so that many entries sharing a name
// cost time in proportion to their number.
class DisplayNames {
 public:
  // The name itself when it is free, else the name with the first free suffix.
  std::string first_free(const std::string& base);
  void add(std::string name) { taken_.insert(std::move(name)); }

 private:
  std::unordered_set<std::string> taken_;
  // Per name, a suffix below which every suffixed form is taken.
  std::unordered_map<std::string, std::uint64_t> next_suffix_;
};

// One entry of `spec.engine`. `names_given` holds the display names of the earlier entries; the
// new one is added to it. Every failure is a Config error under the entry's key ("tc"); messages
// about the entry name it by its display name.
Keyed<EngineProfile> resolve_engine_profile(const EngineConfig& entry,
                                            const TournamentConfig& spec,
                                            DisplayNames& names_given);

// The path of entry `index` of the engine list: "engine[2]".
KeyPath engine_entry_key(std::size_t index);

// Whether the entry leaves its key `key` (a name of the entry, such as "tc") to `each`, which sets
// it.
bool takes_from_each(const EngineConfig& entry, const std::optional<EngineConfig>& each,
                     std::string_view key);

// Where the key of a failure of entry `index` is written: "each.tc" when the entry leaves `tc` to
// `each`, else "engine[2].tc". `key` is the entry's own key, its first name an entry key.
KeyPath engine_fault_key(const EngineConfig& entry, const std::optional<EngineConfig>& each,
                         std::size_t index, const KeyPath& key);

}  // namespace vantorelle
