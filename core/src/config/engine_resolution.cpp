/*
 * Resolves one engine entry into an EngineProfile. resolve_engine_profile overlays `[each]` on the
 * entry, requires a command and takes a free display name from DisplayNames. It then resolves the
 * time control from `tc`, `st` or a limit bounding each search, followed by the delay, bronstein
 * and hourglass keys and a check that the first move has time. Next it fills the other keys
 * through fill_from_entry and checks the texts and refused values; only on success does it mark
 * the name taken. takes_from_each and engine_fault_key decide whether a fault is reported under
 * `each` or under the entry's index.
 */
#include "config/engine_resolution.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <type_traits>

#include "config/record_fields.hpp"
#include "config/refused_keys.hpp"
#include "config/search_limit_keys.hpp"
#include "util/ascii.hpp"
#include "util/number_reading.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

constexpr std::string_view kEngineRole = "engine";

// Prefixes the problem with the entry's role and name, as in "engine 'sf': `tc` and `st` are
// mutually exclusive".
std::unexpected<ConfigFault> engine_error(KeyPath key, std::string_view name,
                                          std::string_view problem, std::string fix) {
  return config_fault(std::move(key), fmt::format("{} '{}': {}", kEngineRole, name, problem),
                      std::move(fix));
}

constexpr std::string_view kWriteTc =
    "Write `tc` as sessions joined by \":\", each \"[moves/]seconds[+increment]\", such as "
    "\"60+1\" or \"40/60:30+0.5\".";

// `text` read as a clock shows time, minutes:seconds or hours:minutes:seconds with an optional
// increment ("1:00+1"), written in seconds as `tc` takes it ("60+1"); nothing for any other text.
std::optional<std::string> clock_time_text(std::string_view text) {
  // Worked example: "1:00+1" splits off "+1", then reads 1 and 00 into 60 seconds, giving "60+1";
  // "1:30:00" gives "5400". A single number gives nothing, as does a later part that is not two
  // digits under 60, or more than three parts.
  text = trim_white_space(text);
  std::string_view increment;
  if (const size_t plus = text.find('+'); plus != std::string_view::npos) {
    increment = text.substr(plus);
    text = text.substr(0, plus);
    // A ':' after the '+' means a further session, which no clock reading has.
    if (increment.find(':') != std::string_view::npos) return std::nullopt;
  }
  constexpr uint64_t kSixty = 60;
  uint64_t seconds = 0;
  size_t parts = 0;
  while (true) {
    const size_t colon = text.find(':');
    const std::string_view part = text.substr(0, colon);
    const bool digits = !part.empty() && std::ranges::all_of(part, [](char c) {
      return is_ascii_digit(static_cast<unsigned char>(c));
    });
    const std::optional<uint64_t> number = digits ? parse_u64_text(part) : std::nullopt;
    if (!number || (parts > 0 && (part.size() != 2 || *number >= kSixty))) return std::nullopt;
    seconds = seconds * kSixty + *number;
    ++parts;
    if (colon == std::string_view::npos) break;
    text.remove_prefix(colon + 1);
  }
  if (parts < 2 || parts > 3) return std::nullopt;
  return fmt::format("{}{}", seconds, increment);
}

// A `tc` text that does not read as a time control. Written as a clock shows time, it is answered
// with its reading in seconds, since ":" here begins the next session.
Keyed<TimeControl> parse_tc_text(const std::string& text) {
  // The clock reading is tried only after the text fails as a time control, so a text that parses
  // keeps its session meaning.
  auto tc = parse_time_control(text);
  if (tc) return std::move(*tc);
  if (auto seconds = clock_time_text(text)) {
    return config_fault("tc",
                        fmt::format("tc '{}' is not minutes:seconds: `:` separates the sessions of "
                                    "a time control, and only the final session may omit a move "
                                    "count",
                                    trim_white_space(text)),
                        fmt::format("Write `tc = \"{}\"`: times are in seconds.", *seconds));
  }
  // Any other failure keeps the parser's own message and adds the general form of `tc`.
  return std::unexpected(ConfigFault{"tc", std::move(tc).error(), std::string(kWriteTc)});
}

// A clock that starts at 0 ms flags on the first move, however large its increment: that is only
// credited after a move. A delay gives the first move its time, but only to an engine told of it:
// UCI sends the clocks alone, and an engine that reads "wtime 0" takes it as no limit and loses on
// time. The increment that a clock starting at base plus increment holds is on the clock itself.
Keyed<void> check_first_move_time(const SessionControl& session, const EngineConfig& e,
                                  std::string_view name, const TournamentConfig& spec) {
  const TimeControlPeriod& first = session.periods.front();
  const bool with_increment = spec.clock_start == ClockStart::BasePlusIncrement;
  const bool delayed = session.delay_kind != DelayKind::None;
  // An entry without `proto` compares unequal to Cecp, so it is judged as the UCI engine the
  // default makes it.
  if (first.base_ms != 0 || (delayed && e.proto == Proto::Cecp)) return {};
  if (first.increment_ms == 0 && !delayed) {
    return engine_error("tc", name,
                        fmt::format("tc '{}' gives no time to move: its base is under "
                                    "1 ms and it has no increment",
                                    e.tc.value_or("")),
                        "Give the first move time: a base, such as \"60+1\", or a `delay`.");
  }
  // Under base-plus-increment each clock already starts with one increment, which pays for the
  // first move.
  if (with_increment && first.increment_ms != 0) return {};
  TimeControlPeriod fixed = first;
  // The suggested base is the increment, at least 1000 ms: "0+2" suggests a 2000 ms base, and
  // "0+0.5" a 1000 ms one.
  fixed.base_ms = std::max<std::uint64_t>(first.increment_ms, 1000);
  const std::string or_start_with_increment =
      first.increment_ms == 0 ? std::string()
                              : std::string(
                                    ", or set clock-start = \"base-plus-increment\" to "
                                    "start each clock with one increment");
  if (delayed) {
    // Only one of the two can be set, as finish_time_control refuses both before calling this.
    const std::string_view key = e.delay ? "delay" : "bronstein";
    return engine_error(
        "tc", name,
        fmt::format("tc '{}' gives a UCI engine no time for its first move: its base is under "
                    "1 ms, and UCI tells the engine its clock (\"wtime 0\"), never the `{}`, so "
                    "it searches as if without limit and loses on time",
                    e.tc.value_or(""), key),
        fmt::format("Give the base time for the first move, as in tc = \"{}\"{}.",
                    format_tc_session(fixed), or_start_with_increment));
  }
  return engine_error(
      "tc", name,
      fmt::format("tc '{}' gives the first move no time: its base is under 1 ms, each clock "
                  "starts at the base, and the increment is credited only after a move",
                  e.tc.value_or("")),
      fmt::format("Give the base time for the first move, as in tc = \"{}\"{}.",
                  format_tc_session(fixed), or_start_with_increment));
}

// A session control takes its delay and hourglass flag from the entry and must leave time for the
// first move; the other forms refuse them, and an unlimited one needs something else to end each
// search or the game.
Keyed<TimeControl> finish_time_control(TimeControl tc, const EngineConfig& e, std::string_view name,
                                       const TournamentConfig& spec) {
  if (SessionControl* session = tc.session()) {
    if (e.delay && e.bronstein) {
      return engine_error("bronstein", name, "`delay` and `bronstein` are mutually exclusive",
                          "Keep one of `delay` and `bronstein`.");
    }
    if (e.delay) {
      session->delay_kind = DelayKind::Simple;
      session->delay_ms = *e.delay;
    } else if (e.bronstein) {
      session->delay_kind = DelayKind::Bronstein;
      session->delay_ms = *e.bronstein;
    }
    session->hourglass = e.hourglass.value_or(false);
    // Runs after the delay is stored, since the check reads delay_kind.
    if (auto timed = check_first_move_time(*session, e, name, spec); !timed) {
      return std::unexpected(std::move(timed).error());
    }
    return tc;
  }
  // Per-move and unlimited controls reach here; the first set key of delay, bronstein and
  // hourglass names the fault.
  if (e.delay || e.bronstein || e.hourglass.value_or(false)) {
    return engine_error(e.delay ? "delay" : (e.bronstein ? "bronstein" : "hourglass"), name,
                        "delay/bronstein/hourglass need a session time control",
                        "Write `tc` as a session control such as \"60+1\", or leave `delay`, "
                        "`bronstein` and `hourglass` out.");
  }
  // A per-move control passes here, since it bounds every search by itself.
  if (tc.is_unlimited() && !bounds_each_search(e) && !spec.maxmoves) {
    std::string limits;
    for (std::string_view key : bounding_limit_keys()) {
      if (!limits.empty()) limits += '/';
      limits += key;
    }
    return engine_error(
        "tc", name, fmt::format("infinite tc requires {} limits or maxmoves", limits),
        fmt::format("Write a {} limit, a `maxmoves` for the tournament, or a `tc` with time, "
                    "such as \"60+1\".",
                    quoted_key_list(bounding_limit_keys(), " or ")));
  }
  return tc;
}

Keyed<TimeControl> resolve_time_control(const EngineConfig& e, std::string_view name,
                                        const TournamentConfig& spec) {
  Keyed<TimeControl> tc;
  if (e.tc) {
    // When both are set, the fault is reported under `st`.
    if (e.st) {
      return engine_error("st", name, "`tc` and `st` are mutually exclusive",
                          "Keep one of `tc` and `st`.");
    }
    tc = parse_tc_text(*e.tc);
  } else if (e.st) {
    tc = fixed_move_time(kEngineRole, name, *e.st);
  } else if (bounds_each_search(e)) {
    tc = TimeControl::unlimited();
  } else {
    return engine_error(
        "tc", name,
        fmt::format("needs {}", quoted_key_list({"tc", "st"}, bounding_limit_keys(), ", or ")),
        "Write a time control such as `tc = \"60+1\"` in the entry, or in "
        "`[each]` for every engine.");
  }
  if (!tc) return tc;
  return finish_time_control(std::move(*tc), e, name, spec);
}

}  // namespace

KeyPath engine_entry_key(std::size_t index) {
  return KeyPath{"engine"}.at(index);
}

// True only when `each` exists, the entry leaves `key` unset and `each` sets it. An optional
// member counts as set when it holds a value, and a collection when it is non-empty. A key naming
// no member is never set.
bool takes_from_each(const EngineConfig& entry, const std::optional<EngineConfig>& each,
                     std::string_view key) {
  auto sets = [key](const EngineConfig& record) {
    bool set = false;
    for_each_member<EngineConfig>([&](std::string_view name, auto member) {
      if (name != key) return;
      const auto& value = record.*member;
      using T = std::decay_t<decltype(value)>;
      if constexpr (OptionalMember<T>) {
        set = value.has_value();
      } else {
        set = !value.empty();
      }
    });
    return set;
  };
  return each && !sets(entry) && sets(*each);
}

KeyPath engine_fault_key(const EngineConfig& entry, const std::optional<EngineConfig>& each,
                         std::size_t index, const KeyPath& key) {
  // Only the path's first segment decides; an empty path stays under the entry's own index.
  const bool from_each = !key.empty() && takes_from_each(entry, each, key.segments().front().name);
  return (from_each ? KeyPath{"each"} : engine_entry_key(index)).then(key);
}

// Does not add the name: the resolver calls add only once the entry has passed every check. With
// "sf" and "sf#2" taken, this returns "sf#3" and keeps 3 as the next suffix to try for "sf".
std::string DisplayNames::first_free(const std::string& base) {
  if (!taken_.contains(base)) return base;
  // Names are only ever added, so a suffix found taken stays taken.
  std::uint64_t& n = next_suffix_.try_emplace(base, 2).first->second;
  std::string candidate = fmt::format("{}#{}", base, n);
  while (taken_.contains(candidate)) candidate = fmt::format("{}#{}", base, ++n);
  return candidate;
}

std::string engine_base_name(const EngineConfig& entry) {
  const std::string cmd = entry.cmd.value_or("");
  // The written name, else the stem of the command, else the command itself when it has no final
  // component.
  return entry.name ? *entry.name : command_file_stem(cmd).value_or(cmd);
}

// Each's values fill only what the entry leaves out. An optional the entry sets wins. A map gains
// each's pairs only for names the entry lacks, as emplace keeps an existing key: entry env {A=1}
// with each {A=2, B=3} gives {A=1, B=3}. A list is taken from each only when the entry's is empty,
// and the two are never joined.
EngineConfig overlay_each(const EngineConfig& entry, const std::optional<EngineConfig>& each) {
  if (!each) return entry;
  EngineConfig out = entry;
  for_each_member<EngineConfig>([&](std::string_view, auto member) {
    auto& mine = out.*member;
    const auto& template_value = (*each).*member;
    using T = std::decay_t<decltype(mine)>;
    if constexpr (OptionalMember<T>) {
      if (!mine) mine = template_value;
    } else if constexpr (MapMember<T>) {
      for (const auto& [key, value] : template_value) mine.emplace(key, value);
    } else {
      if (mine.empty()) mine = template_value;
    }
  });
  // The template's name is never taken, so engines sharing `each` do not all get its name.
  out.name = entry.name;
  return out;
}

Keyed<EngineProfile> resolve_engine_profile(const EngineConfig& entry, const TournamentConfig& spec,
                                            DisplayNames& names_given) {
  // Every later check and fill sees the merged record.
  EngineConfig e = overlay_each(entry, spec.each);
  if (!e.cmd) {
    return config_fault("cmd", "engine missing `cmd`",
                        "Write the engine's command, such as `cmd = \"/usr/games/stockfish\"`, in "
                        "the entry, or in `[each]` for every engine.");
  }
  // An empty name would show as nothing in every table and message about the engine.
  if (e.name && e.name->empty()) {
    return config_fault(
        "name",
        fmt::format("engine '{}': `name` is empty; write a name, or leave `name` out to name the "
                    "engine after its command",
                    *e.cmd),
        "Write a name, or leave `name` out.");
  }
  EngineProfile profile;
  // Chosen before the time control so that its faults name the engine as it will be displayed.
  profile.name = names_given.first_free(engine_base_name(e));
  auto tc = resolve_time_control(e, profile.name, spec);
  if (!tc) return std::unexpected(std::move(tc).error());
  profile.tc = std::move(*tc);
  // The score line comes from the tournament, not from the entry.
  profile.score_line = effective<&TournamentConfig::score_line>(spec);
  if (auto filled = fill_from_entry(profile, e, EntryRole::Player, spec.resources.priority);
      !filled) {
    return std::unexpected(std::move(filled).error());
  }
  if (auto texts = check_engine_texts(kEngineRole, profile.name, profile); !texts) {
    return std::unexpected(std::move(texts).error());
  }
  if (auto limits = refuse_entry_values(e, KeyHolder{kEngineRole, profile.name}); !limits) {
    return std::unexpected(std::move(limits).error());
  }
  // Recorded only on success, so a refused entry leaves its name free for later entries.
  names_given.add(profile.name);
  return profile;
}

}  // namespace vantorelle
