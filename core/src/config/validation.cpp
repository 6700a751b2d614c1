#include "config/validation.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include "config/engine_resolution.hpp"
#include "config/fide_dutch_check.hpp"
#include "config/tie_break_check.hpp"

namespace vantorelle {
namespace {

using Checked = std::expected<void, ConfigFault>;

std::unexpected<ConfigFault> config_error(std::string key, std::string message) {
  return std::unexpected(ConfigFault{std::move(key), CoreError::config(std::move(message))});
}

// A check of its own that fails with a plain error, under `key`.
Checked under_key(std::string key, Result<void> checked) {
  if (checked) return {};
  return std::unexpected(ConfigFault{std::move(key), std::move(checked).error()});
}

// A match's game count is 32 bits wide and SPRT plays pairs, so the budget rounded up to an even
// number must fit.
constexpr uint64_t kMaxSprtGames = std::numeric_limits<uint32_t>::max() - 1;

Checked check_sprt(const SprtConfig& sprt, const TournamentConfig& spec) {
  if (!std::isfinite(sprt.elo0) || !std::isfinite(sprt.elo1)) {
    return config_error(std::isfinite(sprt.elo0) ? "sprt.elo1" : "sprt.elo0",
                        "sprt: elo0 and elo1 must be finite numbers");
  }
  if (sprt.elo0 >= sprt.elo1) return config_error("sprt.elo1", "sprt: elo1 must exceed elo0");
  bool alpha_ok = sprt.alpha > 0.0 && sprt.alpha < 0.5;
  bool beta_ok = sprt.beta > 0.0 && sprt.beta < 0.5;
  if (!alpha_ok || !beta_ok) {
    return config_error(alpha_ok ? "sprt.beta" : "sprt.alpha",
                        "sprt: alpha/beta must be in (0, 0.5)");
  }
  if (sprt.max_games == 0u) {
    return config_error(
        "sprt.max-games",
        fmt::format("sprt: `max-games` must be at least 1; leave it out for {} games",
                    kDefaultSprtMaxGames));
  }
  if (sprt.max_games && *sprt.max_games > kMaxSprtGames) {
    return config_error("sprt.max-games",
                        fmt::format("sprt: `max-games` must be at most {}", kMaxSprtGames));
  }
  if (!spec.repeat || spec.games % 2 != 0) {
    return config_error(spec.repeat ? "games" : "repeat",
                        "sprt requires paired games: `repeat = true` and even `games`");
  }
  return {};
}

Checked check_swiss(const TournamentConfig& spec, size_t n) {
  if (spec.pairing_system == SwissPairingSystem::FideDutch2026) {
    if (auto dutch = under_key("pairing-system", validate_fide_dutch_settings(spec)); !dutch) {
      return dutch;
    }
  }
  if (!std::isfinite(spec.swiss_bye)) {
    return config_error("swiss-bye", "`swiss-bye` must be a finite number");
  }
  size_t max_rounds = n % 2 == 1 ? n : (n == 0 ? 0 : n - 1);
  if (spec.rounds > max_rounds) {
    return config_error("rounds", fmt::format("Swiss has at most {} repeat-free rounds with {} "
                                              "participants",
                                              max_rounds, n));
  }
  return {};
}

Checked check_format(const TournamentConfig& spec, size_t n) {
  if (spec.format == FormatKind::Match) {
    if (n != 2) return config_error("format", "format `match` requires exactly two engines");
    return spec.sprt ? check_sprt(*spec.sprt, spec) : Checked{};
  }
  if (spec.format == FormatKind::Swiss) {
    if (auto swiss = check_swiss(spec, n); !swiss) return swiss;
  }
  if (spec.sprt) return config_error("sprt", "sprt requires format `match`");
  // A knockout seeds no engine with 0; a gauntlet would still play one seed.
  if (spec.format == FormatKind::Gauntlet && spec.seeds == 0) {
    return config_error("seeds", "gauntlet: `seeds` must be at least 1: it is the number of "
                                 "engines that play all the others");
  }
  if (spec.format == FormatKind::Gauntlet && spec.seeds >= n) {
    return config_error("seeds", "gauntlet: `seeds` must leave at least one pool engine");
  }
  if (spec.format == FormatKind::Scheduled && !spec.pairings_file) {
    return config_error("pairings-file", "format `scheduled` requires `pairings-file`");
  }
  return {};
}

Checked check_resource_limits(const ResourcePolicy& limits,
                              const std::vector<EngineProfile>& profiles) {
  if (limits.max_threads == 0u) {
    return config_error("resources.max-threads", "resources.max-threads must be at least 1");
  }
  if (limits.max_memory_mb == 0u) {
    return config_error("resources.max-memory-mb", "resources.max-memory-mb must be at least 1");
  }
  for (const EngineProfile& p : profiles) {
    if (limits.max_threads && p.threads > *limits.max_threads) {
      return config_error(
          "resources.max-threads",
          fmt::format("engine '{}': resource-threads ({}) exceeds resources.max-threads ({})",
                      p.name, p.threads, *limits.max_threads));
    }
  }
  if (!limits.max_memory_mb) return {};
  for (const EngineProfile& p : profiles) {
    if (!p.memory_mb) {
      return config_error("resources.max-memory-mb",
                          fmt::format("engine '{}': resource-memory-mb is required when "
                                      "resources.max-memory-mb is set and no "
                                      "Hash option can be inferred",
                                      p.name));
    }
    if (*p.memory_mb > *limits.max_memory_mb) {
      return config_error(
          "resources.max-memory-mb",
          fmt::format("engine '{}': resource-memory-mb ({}) exceeds resources.max-memory-mb ({})",
                      p.name, *p.memory_mb, *limits.max_memory_mb));
    }
  }
  return {};
}

// The event and site names go into PGN tags, one tag per line; a line break or a NUL there would
// end the tag early and make the rest read as moves or as a new game.
Checked check_record_names(const TournamentConfig& spec) {
  constexpr std::string_view kLineBreakOrNul("\n\r\0", 3);
  const std::pair<std::string_view, const std::optional<std::string>*> names[] = {
      {"event", &spec.event}, {"site", &spec.site}};
  for (const auto& [key, name] : names) {
    if (*name && (*name)->find_first_of(kLineBreakOrNul) != std::string::npos) {
      return config_error(std::string(key),
                          fmt::format("`{}` must not contain line breaks or NUL characters", key));
    }
  }
  return {};
}

// Zero is no count a user means: the schedule would still play one game per encounter and one
// round, and a length limit of 0 would draw every game before its first move.
Checked check_counts(const TournamentConfig& spec) {
  if (spec.games == 0) {
    return config_error("games",
                        "`games` must be at least 1: it is the number of games per encounter");
  }
  if (spec.rounds == 0) {
    return config_error("rounds", "`rounds` must be at least 1: it is the number of rounds, each "
                                  "pairing the engines once");
  }
  if (spec.maxmoves == 0u) {
    return config_error(
        "maxmoves", "`maxmoves` must be at least 1; leave it out for games without a length limit");
  }
  return {};
}

std::expected<std::vector<EngineProfile>, ConfigFault> resolve_engines(
    const TournamentConfig& spec) {
  std::vector<EngineProfile> profiles;
  DisplayNames names;
  for (size_t i = 0; i < spec.engine.size(); ++i) {
    auto profile = resolve_engine_profile(spec.engine[i], spec, names);
    if (!profile) {
      return std::unexpected(ConfigFault{fmt::format("engine[{}]", i), std::move(profile).error()});
    }
    profiles.push_back(std::move(*profile));
  }
  return profiles;
}

}  // namespace

std::expected<std::vector<EngineProfile>, ConfigFault> check_engine_tournament(
    const TournamentConfig& spec) {
  if (spec.mode == TournamentMode::Human) {
    return config_error("mode", "human tournaments contain players, not engine executables");
  }
  size_t n = spec.engine.size();
  if (n < 2 && spec.format != FormatKind::Scheduled) {
    return config_error("engine", "at least two engines are required");
  }
  auto profiles = resolve_engines(spec);
  if (!profiles) return profiles;
  Checked checked = check_record_names(spec);
  if (checked) checked = check_counts(spec);
  if (checked) checked = under_key("tie-breaks", validate_tie_breaks(spec));
  if (checked) checked = check_format(spec, n);
  if (checked && spec.concurrency < 1) {
    checked = config_error("concurrency", "concurrency must be at least 1");
  }
  if (checked) checked = check_resource_limits(spec.resources, *profiles);
  if (!checked) return std::unexpected(std::move(checked).error());
  return profiles;
}

Result<std::vector<EngineProfile>> validate_engine_tournament(const TournamentConfig& spec) {
  auto checked = check_engine_tournament(spec);
  if (!checked) return std::unexpected(std::move(checked.error().error));
  return std::move(*checked);
}

}  // namespace vantorelle
