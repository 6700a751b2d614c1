/*
 * Turns each `kibitzer` entry of the specification into an engine profile, in order, and stops at
 * the first entry that fails. resolve_kibitzer builds one profile: it requires a command, names
 * the kibitzer with kibitzer_name, fixes its time per move, sets its book depth to zero, fills the
 * rest from the entry, and then checks its texts and refused values. check_kibitzer_entries puts
 * the entry's index in front of a failure's key, and resolve_kibitzers drops that key again.
 */
#include "config/kibitzer.hpp"

#include <fmt/format.h>

#include "config/refused_keys.hpp"
#include "config/search_limit_keys.hpp"

namespace vantorelle {
namespace {

// One word serves as the role in every message and KeyHolder, and as the prefix of the fallback
// name.
constexpr std::string_view kKibitzerRole = "kibitzer";
constexpr double kDefaultSecondsPerMove = 1.0;

Keyed<EngineProfile> resolve_kibitzer(const EngineConfig& entry, size_t position,
                                      ProcessPriority default_priority) {
  // This fails under the key "cmd" alone; check_kibitzer_entries turns that into "kibitzer[2].cmd"
  // for the third entry.
  if (!entry.cmd) {
    return config_fault("cmd", "kibitzer missing `cmd`",
                        "Write the kibitzer's `cmd`, or leave out its `[[kibitzer]]` table.");
  }
  EngineProfile profile;
  profile.name = kibitzer_name(entry, position);
  std::optional<double> st = entry.st;
  // A limit the kibitzer's protocol does not tell it bounds nothing.
  if (!st && !bounds_each_search_over(entry, entry.proto.value_or(EntryDefaults::kProto))) {
    // An entry with neither `st` nor a limit its protocol carries gets 1.0 second per move. An
    // entry with such a limit keeps `st` empty and its time control untouched.
    st = kDefaultSecondsPerMove;
  }
  if (st) {
    auto fixed = fixed_move_time(kKibitzerRole, profile.name, *st);
    if (!fixed) return std::unexpected(std::move(fixed).error());
    profile.tc = *fixed;
  }
  profile.book_depth = 0;
  if (auto filled = fill_from_entry(profile, entry, EntryRole::Kibitzer, default_priority);
      !filled) {
    return std::unexpected(std::move(filled).error());
  }
  if (auto texts = check_engine_texts(kKibitzerRole, profile.name, profile); !texts) {
    return std::unexpected(std::move(texts).error());
  }
  // Refused values are checked last, so the KeyHolder already carries the resolved name.
  if (auto limits = refuse_entry_values(entry, KeyHolder{kKibitzerRole, profile.name}); !limits) {
    return std::unexpected(std::move(limits).error());
  }
  return profile;
}

}  // namespace

std::string kibitzer_name(const EngineConfig& entry, size_t position) {
  if (entry.name) return *entry.name;
  std::optional<std::string> stem = entry.cmd ? command_file_stem(*entry.cmd) : std::nullopt;
  // With no `name` and no stem from the command, entry index 2 is named "kibitzer2".
  return stem ? std::move(*stem) : fmt::format("{}{}", kKibitzerRole, position);
}

NoEffect kibitzer_ignores(std::string_view key) {
  return NoEffect{
      .reason = fmt::format("in a `[[kibitzer]]` table: a kibitzer plays no moves and searches "
                            "each position for `st` seconds or to its {} limit",
                            quoted_key_list(bounding_limit_keys(), " or ")),
      .remedy = fmt::format("Leave `{}` out of the kibitzer's entry; bound its searches with {}.",
                            key, quoted_key_list({"st"}, bounding_limit_keys(), " or "))};
}

Keyed<std::vector<EngineProfile>> check_kibitzer_entries(const TournamentConfig& spec) {
  std::vector<EngineProfile> profiles;
  for (size_t i = 0; i < spec.kibitzer.size(); ++i) {
    auto profile = resolve_kibitzer(spec.kibitzer[i], i, spec.resources.priority);
    if (!profile) {
      ConfigFault fault = std::move(profile).error();
      fault.key = KeyPath{"kibitzer"}.at(i).then(fault.key);
      return std::unexpected(std::move(fault));
    }
    profiles.push_back(std::move(*profile));
  }
  return profiles;
}

Result<std::vector<EngineProfile>> resolve_kibitzers(const TournamentConfig& spec) {
  return without_key(check_kibitzer_entries(spec));
}

}  // namespace vantorelle
