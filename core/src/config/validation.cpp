/*
 * Checks a tournament specification that was read for engine play, and gives each engine's
 * resolved profile or the first fault, keyed to the setting it concerns. check_engine_tournament
 * first refuses human mode and too few engines, then resolves every engine entry. It then runs the
 * other checks as a chain in which each runs only while all earlier ones passed, so only the first
 * failure is reported. check_format dispatches by format to the SPRT and Swiss checks, and the
 * resource check runs last because it needs the resolved profiles. validate_engine_tournament
 * drops the key from that result.
 */
#include "config/validation.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include "config/engine_resolution.hpp"
#include "config/fide_dutch_check.hpp"
#include "config/refused_keys.hpp"
#include "config/tie_break_check.hpp"

namespace vantorelle {
namespace {

using Checked = Keyed<void>;

// A match's game count is 32 bits wide and SPRT plays pairs, so the budget rounded up to an even
// number must fit.
constexpr uint64_t kMaxSprtGames = std::numeric_limits<uint32_t>::max() - 1;

Checked check_sprt(const SprtConfig& sprt, const TournamentConfig& spec) {
  // Finiteness is checked first because any comparison with NaN is false, so a NaN bound would
  // slip past the `elo0 >= elo1` test below.
  if (!std::isfinite(sprt.elo0) || !std::isfinite(sprt.elo1)) {
    // When both bounds are non-finite the fault names elo0, since elo1 is chosen only when elo0 is
    // finite.
    return config_fault(std::isfinite(sprt.elo0) ? "sprt.elo1" : "sprt.elo0",
                        "sprt: elo0 and elo1 must be finite numbers",
                        "Write `elo0` and `elo1` as Elo differences, such as `elo0 = 0` and "
                        "`elo1 = 5`.");
  }
  if (sprt.elo0 >= sprt.elo1) {
    return config_fault("sprt.elo1", "sprt: elo1 must exceed elo0",
                        "Write an `elo1` greater than `elo0`, such as `elo0 = 0` and `elo1 = 5`.");
  }
  // Both ends are open, and a NaN fails both comparisons, so it counts as out of range; when both
  // are wrong, alpha is the key reported.
  bool alpha_ok = sprt.alpha > 0.0 && sprt.alpha < 0.5;
  bool beta_ok = sprt.beta > 0.0 && sprt.beta < 0.5;
  if (!alpha_ok || !beta_ok) {
    return config_fault(alpha_ok ? "sprt.beta" : "sprt.alpha",
                        "sprt: alpha/beta must be in (0, 0.5)",
                        "Write `alpha` and `beta` between 0 and 0.5, such as 0.05.");
  }
  // max_games is optional: comparing it with 0u is true only when it holds 0, so an absent value
  // passes here and the default game count applies.
  if (sprt.max_games == 0u) {
    return config_fault(
        "sprt.max-games",
        fmt::format("sprt: `max-games` must be at least 1; leave it out for {} games",
                    kDefaultSprtMaxGames),
        "Write the largest number of games the match may play, or leave `max-games` out.");
  }
  // Example: kMaxSprtGames is 4294967294; 4294967295 would round up to 4294967296 for pairs, one
  // past the 32-bit range.
  if (sprt.max_games && *sprt.max_games > kMaxSprtGames) {
    return config_fault("sprt.max-games",
                        fmt::format("sprt: `max-games` must be at most {}", kMaxSprtGames),
                        fmt::format("Write `max-games = {}` or less.", kMaxSprtGames));
  }
  // A missing `repeat` is blamed first; with `repeat = true` and `games = 3`, the key reported is
  // "games".
  if (!spec.repeat || spec.games % 2 != 0) {
    return config_fault(spec.repeat ? "games" : "repeat",
                        "sprt requires paired games: `repeat = true` and even `games`",
                        "Write `repeat = true` and an even `games`, such as `games = 2`.");
  }
  return {};
}

Checked check_swiss(const TournamentConfig& spec, size_t n) {
  // The Dutch settings are checked only under that pairing system; their fault is re-keyed under
  // "pairing-system" with a hint offering the legacy system.
  if (spec.pairing_system == SwissPairingSystem::FideDutch2026) {
    if (auto dutch = under_key("pairing-system", validate_fide_dutch_settings(spec),
                               "Write the settings the message names, or "
                               "`pairing-system = \"score-swiss-legacy\"`.");
        !dutch) {
      return dutch;
    }
  }
  // As with the Elo bounds, NaN must be caught here because `NaN < 0.0` is false and would pass
  // the sign check.
  if (!std::isfinite(spec.swiss_bye)) {
    return config_fault("swiss-bye", "`swiss-bye` must be a finite number",
                        "Write the points of a bye, such as `swiss-bye = 1.0`.");
  }
  if (spec.swiss_bye < 0.0) {
    return config_fault("swiss-bye",
                        fmt::format("`swiss-bye = {}` would take points from the engine that sits "
                                    "a round out: a bye is worth 0 or more",
                                    spec.swiss_bye),
                        "Write the points of a bye, from `swiss-bye = 0.0` to `swiss-bye = 1.0`.");
  }
  // With an odd count one engine sits out each round, allowing n rounds; with an even count n-1.
  // Example: 5 engines give 5 rounds, 6 give 5, and 0 gives 0 without the size_t wrapping.
  size_t max_rounds = n % 2 == 1 ? n : (n == 0 ? 0 : n - 1);
  if (spec.rounds > max_rounds) {
    return config_fault(
        "rounds",
        fmt::format("Swiss has at most {} repeat-free rounds with {} participants", max_rounds, n),
        fmt::format("Write `rounds = {}` or fewer, or add engines.", max_rounds));
  }
  return {};
}

Checked check_format(const TournamentConfig& spec, size_t n) {
  if (spec.format == FormatKind::Match) {
    if (n != 2) {
      return config_fault("format", "format `match` requires exactly two engines",
                          "List exactly two `[[engine]]` tables, or write another `format`, such "
                          "as `format = \"round-robin\"`.");
    }
    // A match returns here, so the refusal of `[sprt]` below applies only to other formats.
    return spec.sprt ? check_sprt(*spec.sprt, spec) : Checked{};
  }
  if (spec.format == FormatKind::Swiss) {
    // Swiss falls through on success, so a Swiss tournament with `[sprt]` is still refused below.
    if (auto swiss = check_swiss(spec, n); !swiss) return swiss;
  }
  if (spec.sprt) {
    return config_fault("sprt", "sprt requires format `match`",
                        "Write `format = \"match\"` with two engines, or leave out `[sprt]`.");
  }
  // A knockout seeds no engine with 0; a gauntlet would still play one seed.
  if (spec.format == FormatKind::Gauntlet && spec.seeds == 0) {
    return config_fault("seeds",
                        "gauntlet: `seeds` must be at least 1: it is the number of engines that "
                        "play all the others",
                        "Write `seeds = 1` or more, or leave it out for 1.");
  }
  // Example: 4 engines with `seeds = 4` leave no pool, and the hint suggests 3; the n == 0 branch
  // keeps the hint from wrapping around.
  if (spec.format == FormatKind::Gauntlet && spec.seeds >= n) {
    return config_fault(
        "seeds", "gauntlet: `seeds` must leave at least one pool engine",
        fmt::format("Write `seeds = {}` or fewer, or add engines.", n == 0 ? 0 : n - 1));
  }
  // Only here does a scheduled tournament get a check of its own; it may also have fewer than two
  // engines.
  if (spec.format == FormatKind::Scheduled && !spec.pairings_file) {
    return config_fault("pairings-file", "format `scheduled` requires `pairings-file`",
                        "Write `pairings-file = \"pairings.txt\"`, naming the file of the games "
                        "to play.");
  }
  return {};
}

Checked check_resource_limits(const ResourcePolicy& limits,
                              const std::vector<EngineProfile>& profiles) {
  // Zero is refused explicitly because an absent limit, not 0, is how no limit is written.
  if (limits.max_threads == 0u) {
    return config_fault("resources.max-threads", "resources.max-threads must be at least 1",
                        "Write `max-threads = 1` or more, or leave it out for no thread limit.");
  }
  if (limits.max_memory_mb == 0u) {
    return config_fault("resources.max-memory-mb", "resources.max-memory-mb must be at least 1",
                        "Write `max-memory-mb` in MiB, or leave it out for no memory limit.");
  }
  // Every engine's threads are checked before any memory, so a thread fault wins over a memory
  // fault on an earlier engine.
  for (const EngineProfile& p : profiles) {
    if (limits.max_threads && p.threads > *limits.max_threads) {
      return config_fault(
          "resources.max-threads",
          fmt::format("engine '{}': resource-threads ({}) exceeds resources.max-threads ({})",
                      p.name, p.threads, *limits.max_threads),
          fmt::format("Write `max-threads = {}` or more, or give engine '{}' fewer threads.",
                      p.threads, p.name));
    }
  }
  // Per-engine memory is required only when a memory limit is set.
  if (!limits.max_memory_mb) return {};
  for (const EngineProfile& p : profiles) {
    if (!p.memory_mb) {
      return config_fault("resources.max-memory-mb",
                          fmt::format("engine '{}': resource-memory-mb is required when "
                                      "resources.max-memory-mb is set and no "
                                      "Hash option can be inferred",
                                      p.name),
                          fmt::format("Write `resource-memory-mb` or `option.Hash` for engine "
                                      "'{}', or leave `max-memory-mb` out.",
                                      p.name));
    }
    if (*p.memory_mb > *limits.max_memory_mb) {
      return config_fault(
          "resources.max-memory-mb",
          fmt::format("engine '{}': resource-memory-mb ({}) exceeds resources.max-memory-mb ({})",
                      p.name, *p.memory_mb, *limits.max_memory_mb),
          fmt::format("Write `max-memory-mb = {}` or more, or give engine '{}' less memory.",
                      *p.memory_mb, p.name));
    }
  }
  return {};
}

// The event and site names go into PGN tags, one tag per line; a line break or a NUL there would
// end the tag early and make the rest read as moves or as a new game.
Checked check_record_names(const TournamentConfig& spec) {
  // The length 3 is given so the NUL is part of the view; constructing from the literal alone
  // would stop at the NUL and never test for it.
  constexpr std::string_view kLineBreakOrNul("\n\r\0", 3);
  // Pointers to the optionals avoid copying the strings, and each key doubles as the fault's
  // KeyPath.
  const std::pair<std::string_view, const std::optional<std::string>*> names[] = {
      {"event", &spec.event}, {"site", &spec.site}};
  for (const auto& [key, name] : names) {
    if (*name && (*name)->find_first_of(kLineBreakOrNul) != std::string::npos) {
      return config_fault(KeyPath(key),
                          fmt::format("`{}` must not contain line breaks or NUL characters", key),
                          fmt::format("Write the `{}` on one line.", key));
    }
  }
  return {};
}

// A run of 0 moves is reached before any evaluation is judged: every game would be adjudicated a
// draw at its first move, whatever the scores. Under cutechess-cli's draw rule a `movenumber` of 0
// turns the draw rule off, and its count then decides nothing.
Checked check_draw_count(const TournamentConfig& spec) {
  // The exemption applies only under the cutechess rule; under any other rule a movenumber of 0
  // does not excuse a movecount of 0.
  const bool draw_off =
      spec.draw && spec.draw_rule == DrawRule::Cutechess && spec.draw->movenumber == 0;
  if (spec.draw && spec.draw->movecount == 0 && !draw_off) {
    return config_fault("draw.movecount",
                        "`draw.movecount` must be at least 1: with 0 every game is adjudicated a "
                        "draw at its first move, whatever the scores",
                        "Write the number of moves in a row each side must stay within `score`, "
                        "such as `movecount = 8`, or leave `[draw]` out.");
  }
  return {};
}

// Entries resolve in order with one DisplayNames shared by every call, and the first failing entry
// ends resolution.
Keyed<std::vector<EngineProfile>> resolve_engines(const TournamentConfig& spec) {
  std::vector<EngineProfile> profiles;
  DisplayNames names;
  for (size_t i = 0; i < spec.engine.size(); ++i) {
    auto profile = resolve_engine_profile(spec.engine[i], spec, names);
    if (!profile) {
      ConfigFault fault = std::move(profile).error();
      // The entry's inner key is rewritten into the path the user wrote, such as the entry's index
      // or `each` when the value comes from there.
      fault.key = engine_fault_key(spec.engine[i], spec.each, i, fault.key);
      return std::unexpected(std::move(fault));
    }
    profiles.push_back(std::move(*profile));
  }
  return profiles;
}

}  // namespace

Keyed<std::vector<EngineProfile>> check_engine_tournament(const TournamentConfig& spec) {
  if (spec.mode == TournamentMode::Human) {
    return config_fault("mode", "human tournaments contain players, not engine executables",
                        "Write `mode = \"engine\"` for a tournament of engines.");
  }
  size_t n = spec.engine.size();
  // Scheduled tournaments skip the two-engine minimum.
  if (n < 2 && spec.format != FormatKind::Scheduled) {
    return config_fault("engine", "at least two engines are required",
                        "Write an `[[engine]]` table for each engine, at least two.");
  }
  // Resolution runs before the other checks, so a fault in any engine entry is reported ahead of
  // them.
  auto profiles = resolve_engines(spec);
  if (!profiles) return profiles;
  Checked checked = check_record_names(spec);
  if (checked) checked = refuse_single_values(spec);
  if (checked) checked = check_draw_count(spec);
  if (checked) checked = check_tie_breaks(spec);
  if (checked) checked = check_format(spec, n);
  if (checked) checked = check_resource_limits(spec.resources, *profiles);
  // The void-valued failure is moved into the vector-valued result type.
  if (!checked) return std::unexpected(std::move(checked).error());
  return profiles;
}

Result<std::vector<EngineProfile>> validate_engine_tournament(const TournamentConfig& spec) {
  return without_key(check_engine_tournament(spec));
}

}  // namespace vantorelle
