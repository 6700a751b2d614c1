#include "config/engine_resolution.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <type_traits>

#include "config/record_fields.hpp"

namespace vantorelle {
namespace {

constexpr std::string_view kRole = "engine";

std::unexpected<CoreError> engine_error(std::string_view name, std::string_view problem) {
  return std::unexpected(CoreError::config(fmt::format("{} '{}': {}", kRole, name, problem)));
}

// A clock that starts at 0 ms flags on the first move, however large its increment: that is only
// credited after a move. A delay gives the first move its time, and so does the increment that a
// clock starting at base plus increment holds.
Result<void> check_first_move_time(const SessionControl& session, const EngineConfig& e,
                                   std::string_view name, const TournamentConfig& spec) {
  const TimeControlPeriod& first = session.periods.front();
  const bool with_increment = spec.clock_start == ClockStart::BasePlusIncrement;
  if (first.base_ms != 0 || session.delay_kind != DelayKind::None) return {};
  if (first.increment_ms == 0) {
    return engine_error(name, fmt::format("tc '{}' gives no time to move: its base is under "
                                          "1 ms and it has no increment",
                                          e.tc.value_or("")));
  }
  if (with_increment) return {};
  TimeControlPeriod fixed = first;
  fixed.base_ms = std::max<std::uint64_t>(first.increment_ms, 1000);
  return engine_error(
      name, fmt::format("tc '{}' gives the first move no time: its base is under 1 ms, each "
                        "clock starts at the base, and the increment is credited only after a "
                        "move. Give the base time for the first move, as in tc = \"{}\", or set "
                        "clock-start = \"base-plus-increment\" to start each clock with one "
                        "increment",
                        e.tc.value_or(""), format_tc_session(fixed)));
}

// A session control takes its delay and hourglass flag from the entry and must leave time for the
// first move; the other forms refuse them, and an unlimited one needs something else to end each
// search or the game.
Result<TimeControl> finish_time_control(TimeControl tc, const EngineConfig& e,
                                        std::string_view name, const TournamentConfig& spec) {
  if (SessionControl* session = tc.session()) {
    if (e.delay && e.bronstein) {
      return engine_error(name, "`delay` and `bronstein` are mutually exclusive");
    }
    if (e.delay) {
      session->delay_kind = DelayKind::Simple;
      session->delay_ms = *e.delay;
    } else if (e.bronstein) {
      session->delay_kind = DelayKind::Bronstein;
      session->delay_ms = *e.bronstein;
    }
    session->hourglass = e.hourglass.value_or(false);
    if (auto timed = check_first_move_time(*session, e, name, spec); !timed) {
      return std::unexpected(std::move(timed).error());
    }
    return tc;
  }
  if (e.delay || e.bronstein || e.hourglass.value_or(false)) {
    return engine_error(name, "delay/bronstein/hourglass need a session time control");
  }
  if (tc.is_unlimited() && !e.depth && !e.nodes && !spec.maxmoves) {
    return engine_error(name, "infinite tc requires depth/nodes limits or maxmoves");
  }
  return tc;
}

Result<TimeControl> resolve_time_control(const EngineConfig& e, std::string_view name,
                                         const TournamentConfig& spec) {
  Result<TimeControl> tc;
  if (e.tc) {
    if (e.st) return engine_error(name, "`tc` and `st` are mutually exclusive");
    tc = parse_time_control(*e.tc);
  } else if (e.st) {
    tc = fixed_move_time(kRole, name, *e.st);
  } else if (e.depth || e.nodes) {
    tc = TimeControl::unlimited();
  } else {
    return engine_error(name, "needs `tc`, `st`, `depth`, or `nodes`");
  }
  if (!tc) return tc;
  return finish_time_control(std::move(*tc), e, name, spec);
}

}  // namespace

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
  return entry.name ? *entry.name : command_file_stem(cmd).value_or(cmd);
}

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
  out.name = entry.name;
  return out;
}

Result<EngineProfile> resolve_engine_profile(const EngineConfig& entry,
                                             const TournamentConfig& spec,
                                             DisplayNames& names_given) {
  EngineConfig e = overlay_each(entry, spec.each);
  if (!e.cmd) return std::unexpected(CoreError::config("engine missing `cmd`"));
  // An empty name would show as nothing in every table and message about the engine.
  if (e.name && e.name->empty()) {
    return std::unexpected(CoreError::config(
        fmt::format("engine '{}': `name` is empty; write a name, or leave `name` out to name the "
                    "engine after its command",
                    *e.cmd)));
  }
  EngineProfile profile;
  profile.name = names_given.first_free(engine_base_name(e));
  auto tc = resolve_time_control(e, profile.name, spec);
  if (!tc) return std::unexpected(std::move(tc).error());
  profile.tc = std::move(*tc);
  place_engine_command(profile, *e.cmd, e.dir);
  profile.timemargin_ms = e.timemargin.value_or(profile.timemargin_ms);
  profile.overhead_ms = e.overhead.value_or(profile.overhead_ms);
  profile.book = e.book;
  profile.book_depth = e.book_depth.value_or(profile.book_depth);
  profile.ponder = e.ponder.value_or(profile.ponder);
  profile.trust = e.trust.value_or(profile.trust);
  profile.score_line = spec.score_line.value_or(ScoreLine::Last);
  if (auto filled = fill_common_fields(profile, e, spec.resources.priority); !filled) {
    return std::unexpected(std::move(filled).error());
  }
  if (auto texts = check_engine_texts(kRole, profile.name, profile); !texts) {
    return std::unexpected(std::move(texts).error());
  }
  if (auto limits = check_search_limits(kRole, profile.name, profile); !limits) {
    return std::unexpected(std::move(limits).error());
  }
  names_given.add(profile.name);
  return profile;
}

}  // namespace vantorelle
