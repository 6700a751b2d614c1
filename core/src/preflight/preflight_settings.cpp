#include "preflight/preflight_settings.hpp"

#include <fmt/format.h>

#include <string>

#include "config/engine_resolution.hpp"

namespace vantorelle {
namespace {

// More than this on one clock is a time control nobody plays; it usually comes from writing
// minutes or milliseconds where `tc` takes seconds.
constexpr uint64_t kDayMs = 24ull * 60 * 60 * 1000;

void warn_renamed_engines(PreflightReport& report, const TournamentConfig& config,
                          std::span<const EngineProfile> engines) {
  for (size_t i = 0; i < engines.size() && i < config.engine.size(); ++i) {
    const std::string asked = engine_base_name(overlay_each(config.engine[i], config.each));
    if (engines[i].name == asked) continue;
    push_preflight_warning(
        report, "engine.renamed", fmt::format("engine[{}].name", i),
        fmt::format("an earlier engine is already named '{}'; this one is shown as '{}'", asked,
                    engines[i].name),
        "Give every engine a `name` of its own.");
  }
}

void warn_sprt_budget(PreflightReport& report, const TournamentConfig& config) {
  const TournamentConfig defaults{};
  if (!config.sprt || (config.rounds == defaults.rounds && config.games == defaults.games)) return;
  const uint64_t budget = config.sprt->max_games.value_or(kDefaultSprtMaxGames);
  push_preflight_warning(
      report, "sprt.budget", config.rounds != defaults.rounds ? "rounds" : "games",
      fmt::format("`rounds` and `games` have no effect in a match with `[sprt]`: it plays up to "
                  "{} games (`sprt.max-games`{}) until the test decides",
                  budget, config.sprt->max_games ? "" : ", left out"),
      "Bound the match with `sprt.max-games`, and leave `rounds` and `games` out.");
}

void warn_concurrency(PreflightReport& report, const TournamentConfig& config) {
  const uint64_t cpus = report.hardware.logical_cpus;
  if (config.concurrency <= cpus) return;
  push_preflight_warning(
      report, "concurrency.oversubscribed", "concurrency",
      fmt::format("{} games at the same time on {} logical CPUs: engines will share CPUs and "
                  "lose time to each other",
                  config.concurrency, cpus),
      fmt::format("Set `concurrency` to at most {}, unless the engines are meant to compete for "
                  "CPU time.",
                  cpus));
}

void warn_long_time_controls(PreflightReport& report, std::span<const EngineProfile> engines) {
  for (size_t i = 0; i < engines.size(); ++i) {
    const SessionControl* session = engines[i].tc.session();
    if (session == nullptr) continue;
    for (const TimeControlPeriod& period : session->periods) {
      if (period.base_ms <= kDayMs && period.increment_ms <= kDayMs) continue;
      push_preflight_warning(
          report, "engine.tc_excessive", fmt::format("engine[{}].tc", i),
          fmt::format("engine '{}': its time control gives {:.1f} days on the clock",
                      engines[i].name,
                      static_cast<double>(std::max(period.base_ms, period.increment_ms)) /
                          static_cast<double>(kDayMs)),
          "Write `tc` times in seconds: \"60+1\" is one minute plus one second a move.");
      break;
    }
  }
}

void warn_rating_interval(PreflightReport& report, const OutputConfig& output) {
  if (output.rating_interval != 0u) return;
  push_preflight_warning(report, "output.rating_interval_zero", "output.rating-interval",
                         "with `rating-interval = 0` a two-engine run prints its score only at "
                         "the end, and a larger one prints the standings after every game",
                         "Write the number of games between two result blocks, or leave the key "
                         "out for 10.");
}

}  // namespace

void add_setting_warnings(PreflightReport& report, const TournamentConfig& config,
                          std::span<const EngineProfile> engines) {
  warn_renamed_engines(report, config, engines);
  warn_sprt_budget(report, config);
  warn_concurrency(report, config);
  warn_long_time_controls(report, engines);
  warn_rating_interval(report, config.output);
}

}  // namespace vantorelle
