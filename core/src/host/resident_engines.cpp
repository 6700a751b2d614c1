#include "host/resident_engines.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "config/engine_resources.hpp"
#include "host/games_in_play.hpp"
#include "platform/host_info.hpp"
#include "util/saturating.hpp"

namespace vantorelle {

namespace {

// The most engines a worker keeps within `share` beside the game it plays: the two of the smallest
// game participants that meet make and as many of the smallest others as fit with them; only the
// two of its game when no game fits (a worker then quits every idle engine). Any set of engines
// that holds a game is at least as large as that game with the smallest others beside it.
std::uint64_t engines_kept_within(std::span<const std::uint64_t> estimates_mb,
                                  const Meetings& meetings, std::uint64_t share) {
  const std::uint64_t count = estimates_mb.size();
  std::optional<std::pair<std::uint64_t, std::uint64_t>> smallest;
  std::uint64_t held = 0;
  for (std::uint64_t a = 0; a < count; ++a) {
    for (std::uint64_t b = a + 1; b < count; ++b) {
      const std::uint64_t game = saturating_add(estimates_mb[a], estimates_mb[b]);
      if (meetings.may_meet(a, b) && (!smallest || game < held)) {
        smallest = {a, b};
        held = game;
      }
    }
  }
  if (!smallest || held > share) return std::min<std::uint64_t>(count, 2);
  std::vector<std::uint64_t> others;
  for (std::uint64_t p = 0; p < count; ++p) {
    if (p != smallest->first && p != smallest->second) others.push_back(estimates_mb[p]);
  }
  std::ranges::sort(others);
  std::uint64_t kept = 2;
  for (std::uint64_t mb : others) {
    if (saturating_add(held, mb) > share) break;
    held += mb;
    ++kept;
  }
  return kept;
}

}  // namespace

std::vector<std::uint64_t> resident_estimates_mb(std::span<const EngineProfile> engines) {
  std::vector<std::uint64_t> estimates;
  estimates.reserve(engines.size());
  for (const EngineProfile& engine : engines) {
    estimates.push_back(engine.memory_mb.value_or(engine_memory_beyond_hash_mb(engine.threads)));
  }
  return estimates;
}

ResidentEngines plan_resident_engines(std::span<const std::uint64_t> estimates_mb,
                                      const Meetings& meetings, std::uint64_t concurrency,
                                      std::optional<std::uint64_t> max_memory_mb,
                                      std::optional<std::uint64_t> available_mb) {
  const std::uint64_t workers = std::max<std::uint64_t>(concurrency, 1);
  const std::uint64_t count = estimates_mb.size();
  std::uint64_t all = 0;
  for (std::uint64_t mb : estimates_mb) all = saturating_add(all, mb);
  ResidentEngines resident;
  resident.available_mb = available_mb;
  std::uint64_t per_worker_engines = count;
  std::uint64_t per_worker_mb = all;
  if (max_memory_mb) {
    // Admission holds the declared memory of the games in play within the limit: no more games
    // run than fit it, and their engines hold what games of two participants reach within it.
    const GamesInPlay in_play = games_in_play(estimates_mb, meetings, workers, max_memory_mb);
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
      per_worker_engines = engines_kept_within(estimates_mb, meetings, share);
      // The largest game a worker can be given runs whatever the share.
      const std::uint64_t game = games_in_play(estimates_mb, meetings, 1, std::nullopt).memory_mb;
      per_worker_mb = std::max(share, game);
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
