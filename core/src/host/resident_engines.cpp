#include "host/resident_engines.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "config/engine_resources.hpp"
#include "host/games_in_play.hpp"
#include "platform/host_info.hpp"
#include "util/saturating.hpp"

namespace vantorelle {

std::vector<std::uint64_t> resident_estimates_mb(std::span<const EngineProfile> engines) {
  std::vector<std::uint64_t> estimates;
  estimates.reserve(engines.size());
  for (const EngineProfile& engine : engines) {
    estimates.push_back(engine.memory_mb.value_or(kEngineBaseMemoryMb));
  }
  return estimates;
}

ResidentEngines plan_resident_engines(std::span<const std::uint64_t> estimates_mb,
                                      std::uint64_t concurrency,
                                      std::optional<std::uint64_t> max_memory_mb,
                                      std::optional<std::uint64_t> available_mb) {
  const std::uint64_t workers = std::max<std::uint64_t>(concurrency, 1);
  std::vector<std::uint64_t> ascending(estimates_mb.begin(), estimates_mb.end());
  std::ranges::sort(ascending);
  const std::uint64_t count = ascending.size();
  std::uint64_t all = 0;
  for (std::uint64_t mb : ascending) all = saturating_add(all, mb);
  std::uint64_t pair = 0;  // the largest game a worker can be given
  for (std::uint64_t i = count > 2 ? count - 2 : 0; i < count; ++i) {
    pair = saturating_add(pair, ascending[i]);
  }
  ResidentEngines resident;
  resident.available_mb = available_mb;
  std::uint64_t per_worker_engines = count;
  std::uint64_t per_worker_mb = all;
  if (max_memory_mb) {
    // Admission holds the declared memory of the games in play within the limit: no more games
    // run than fit it, and their engines hold what games of two participants reach within it.
    const GamesInPlay in_play = games_in_play(estimates_mb, workers, max_memory_mb);
    resident.quits_after_game = true;
    resident.engines = saturating_mul(in_play.games, std::min<std::uint64_t>(count, 2));
    resident.memory_mb = in_play.memory_mb;
    return resident;
  }
  if (available_mb) {
    const std::uint64_t share = *available_mb / 2 / workers;
    resident.worker_budget_mb = share;
    if (all > share) {
      resident.quits_idle = true;
      std::uint64_t kept = 0;
      std::uint64_t held = 0;
      while (kept < count && saturating_add(held, ascending[kept]) <= share) {
        held += ascending[kept++];
      }
      per_worker_engines = std::max(kept, std::min<std::uint64_t>(count, 2));
      per_worker_mb = std::max(share, pair);
    }
  }
  resident.engines = saturating_mul(workers, per_worker_engines);
  resident.memory_mb = saturating_mul(workers, per_worker_mb);
  return resident;
}

std::string idle_quit_note(const ResidentEngines& resident) {
  return fmt::format(
      "note: the engines kept running between games would take more than half of the {} MiB of "
      "memory this machine had available; idle engines are quit to stay within {} MiB per game "
      "slot, and started again when they play\n",
      resident.available_mb.value_or(0), resident.worker_budget_mb.value_or(0));
}

std::optional<std::uint64_t> capture_available_memory_mb() {
  auto bytes = platform::available_memory_bytes();
  if (!bytes) return std::nullopt;
  return *bytes >> 20;
}

}  // namespace vantorelle
