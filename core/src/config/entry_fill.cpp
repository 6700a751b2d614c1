// Filling an engine's profile from its entry by walking the entry's key declarations.
#include <type_traits>

#include "config/engine_keys.hpp"
#include "config/engine_profile.hpp"
#include "config/engine_resources.hpp"

namespace vantorelle {
namespace {

// Whether every key of an entry either names where its value goes (in the profile or the search
// limits) or is resolved by hand, and not both.
consteval bool every_entry_key_placed() {
  bool placed = true;
  for_each_key<EngineConfig>([&](const auto& declared) {
    using To = typename std::decay_t<decltype(declared)>::GivenTo;
    const bool linked = std::is_same_v<To, EngineProfile> || std::is_same_v<To, SearchLimits>;
    if (linked == declared.by_hand || (!linked && !std::is_void_v<To>)) placed = false;
  });
  return placed;
}

static_assert(every_entry_key_placed(),
              "an entry key's value would be dropped: give each key of RecordKeys<EngineConfig> "
              ".given_to_engines<&EngineProfile::m>(), .given_to_players<&EngineProfile::m>(), "
              ".given_to_searches<&SearchLimits::m>(), or .resolved_by_hand() with the code that "
              "reads it in fill_from_entry");

// Whether every optional key given to a plain member says what its absence stands for.
consteval bool absent_entry_keys_stand_for_values() {
  bool known = true;
  for_each_key<EngineConfig>([&](const auto& declared) {
    using Declared = std::decay_t<decltype(declared)>;
    if constexpr (!std::is_void_v<typename Declared::GivenTo>) {
      using Slot = typename detail::MemberOf<std::decay_t<decltype(Declared::kGiven)>>::Type;
      if constexpr (std::is_same_v<std::optional<Slot>, typename Declared::Type>) {
        if (!declared.fallback) known = false;
      }
    }
  });
  return known;
}

static_assert(absent_entry_keys_stand_for_values(),
              "an optional entry key given to a plain member needs the value its absence stands "
              "for: add .absent_means(EntryDefaults::kValue), the value the member starts from");

}  // namespace

Keyed<void> fill_from_entry(EngineProfile& profile, const EngineConfig& entry, EntryRole role,
                            ProcessPriority default_priority) {
  for_each_key<EngineConfig>([&](const auto& declared) {
    using To = typename std::decay_t<decltype(declared)>::GivenTo;
    if constexpr (std::is_same_v<To, SearchLimits>) {
      give_effective(declared, entry, profile.search_limits);
    } else if constexpr (std::is_same_v<To, EngineProfile>) {
      if (role == EntryRole::Player || !declared.players_only) {
        give_effective(declared, entry, profile);
      }
    }
  });
  // The values that need judgement.
  place_engine_command(profile, *entry.cmd, entry.dir);
  profile.priority = entry.priority.value_or(default_priority);
  auto demand = resolve_engine_resources(entry);
  if (!demand) return std::unexpected(std::move(demand).error());
  profile.threads = demand->threads;
  profile.memory_mb = demand->memory_mb;
  return {};
}

}  // namespace vantorelle
