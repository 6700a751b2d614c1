/*
 * Estimates how many games a memory limit lets run at once and warns when that is fewer than the
 * workers that would otherwise play. Resident memory estimates per engine and the format's
 * meetings feed a search for the largest pair that can meet. The cap divided by that pair's memory
 * gives the guaranteed count, and games_in_play gives the most that could fit. The warning spells
 * out the figures and where each engine's memory figure comes from. It does nothing unless the
 * caller has already stored a resource plan in the report.
 */
#include "preflight/memory_cap_games.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "config/engine_resources.hpp"
#include "host/games_in_play.hpp"
#include "host/resident_engines.hpp"
#include "scheduler/format_meetings.hpp"
#include "util/saturating.hpp"

namespace vantorelle {
namespace {

// The largest game two participants that meet make: their indices and its declared memory.
struct LargestGame {
  // Indices into both the estimates and the engine list, with first always below second.
  std::size_t first = 0;
  std::size_t second = 0;
  // The saturating sum of both engines' estimates.
  std::uint64_t memory_mb = 0;
};

// Tries every unordered pair that may meet. The strict > keeps the earliest pair on ties. Returns
// nothing when no pair meets. For example, estimates [1140, 600, 2000] with all pairs meeting give
// pair (0, 2) at 3140 MiB.
std::optional<LargestGame> largest_game(std::span<const std::uint64_t> estimates_mb,
                                        const Meetings& meetings) {
  std::optional<LargestGame> largest;
  for (std::size_t i = 0; i < estimates_mb.size(); ++i) {
    for (std::size_t j = i + 1; j < estimates_mb.size(); ++j) {
      if (!meetings.may_meet(i, j)) continue;
      const std::uint64_t memory = saturating_add(estimates_mb[i], estimates_mb[j]);
      if (!largest || memory > largest->memory_mb) largest = LargestGame{i, j, memory};
    }
  }
  return largest;
}

// Where an engine's declared memory comes from: its Hash and what an engine takes beyond the hash
// table, or its own `resource-memory-mb`.
std::string memory_source(const EngineProfile& engine) {
  // Hash is named as the source only when the declared memory equals exactly Hash plus the
  // beyond-hash figure for its thread count. Any other value, or a missing Hash option, is
  // credited to `resource-memory-mb`.
  const std::uint64_t beyond = engine_memory_beyond_hash_mb(engine.threads);
  const std::optional<std::uint64_t> hash = engine_option_u64(engine.options, "Hash");
  if (!hash || engine.memory_mb != saturating_add(*hash, beyond)) return "resource-memory-mb";
  // A single-threaded engine's sentence leaves out the thread count.
  if (engine.threads <= 1) {
    return fmt::format("Hash {} + {} MiB an engine takes beyond its hash table", *hash, beyond);
  }
  return fmt::format("Hash {} + {} MiB an engine of {} threads takes beyond its hash table", *hash,
                     beyond, engine.threads);
}

// "alpha and beta each 1140 MiB (Hash 1024 + ...)", or each engine with its own figure.
std::string game_figures(const EngineProfile& first, const EngineProfile& second) {
  const std::string first_source = memory_source(first);
  const std::string second_source = memory_source(second);
  // The two are merged into one "each" phrase only when both the figure and its source match. A
  // missing memory_mb prints as 0.
  if (first.memory_mb == second.memory_mb && first_source == second_source) {
    return fmt::format("'{}' and '{}' each {} MiB ({})", first.name, second.name,
                       first.memory_mb.value_or(0), first_source);
  }
  return fmt::format("'{}' {} MiB ({}) and '{}' {} MiB ({})", first.name,
                     first.memory_mb.value_or(0), first_source, second.name,
                     second.memory_mb.value_or(0), second_source);
}

}  // namespace

std::uint64_t games_at_once(const TournamentConfig& config, const PreflightReport& report) {
  // A concurrency of 0 counts as one worker.
  const std::uint64_t workers = std::max<std::uint64_t>(config.concurrency, 1);
  // Unknown planned games leave the worker count uncapped.
  if (!report.planned_games) return workers;
  // With concurrency 8 and 3 planned games this gives 3. Zero planned games count as 1.
  return std::min(workers, std::max<std::uint64_t>(*report.planned_games, 1));
}

void add_memory_cap_warning(PreflightReport& report, const TournamentConfig& config,
                            std::span<const EngineProfile> engines) {
  const std::optional<std::uint64_t> cap = config.resources.max_memory_mb;
  // A failed resource plan has already produced its own error, so there is nothing more to say
  // here.
  if (!cap || !report.resource_plan) return;
  const std::uint64_t workers = games_at_once(config, report);
  const std::vector<std::uint64_t> estimates = resident_estimates_mb(engines);
  const Meetings meetings = format_meetings(config);
  const std::optional<LargestGame> largest = largest_game(estimates, meetings);
  // A zero-sized largest game would divide by zero and could never be limited by the cap.
  if (!largest || largest->memory_mb == 0) return;
  // For example, a cap of 4000 with a largest game of 1140 MiB admits 3 games. With 4 workers that
  // warns.
  const std::uint64_t admitted = *cap / largest->memory_mb;
  if (admitted >= workers) return;
  // Smaller games may fit more of them at once.
  const std::uint64_t most = games_in_play(estimates, meetings, workers, cap).games;
  // When smaller pairs can fill the room the largest pair leaves, a range such as "3 to 4 games"
  // is shown. Otherwise a single count is shown, with its plural matched.
  const std::string games = most > admitted
                                ? fmt::format("{} to {} games", admitted, most)
                                : fmt::format("{} game{}", admitted, admitted == 1 ? "" : "s");
  // The suggested limit is workers times the largest game, saturated: 4 × 1140 = 4560.
  push_preflight_warning(
      report, "resources.memory_cap_limits_games", "resources.max-memory-mb",
      fmt::format("`max-memory-mb = {}` admits {} at once, where `concurrency = {}` would play "
                  "{}: a game declares up to {} MiB, {}",
                  *cap, games, config.concurrency, workers, largest->memory_mb,
                  game_figures(engines[largest->first], engines[largest->second])),
      fmt::format("Raise `resources.max-memory-mb` to {} for {} games at once, or lower the "
                  "engines' Hash; or set `concurrency = {}`, which is what the run can play.",
                  saturating_mul(workers, largest->memory_mb), workers, admitted));
}

}  // namespace vantorelle
