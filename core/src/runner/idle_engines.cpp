/*
 * Chooses which idle engines to quit so that the estimated memory of the running engines and of
 * the coming game's engines fits a budget. Engines played longest ago are chosen first. Both
 * players are stamped with a game counter that orders later choices.
 */
#include "runner/idle_engines.hpp"

#include <algorithm>
#include <utility>

#include "util/saturating.hpp"

namespace vantorelle {

IdleEngines::IdleEngines(std::vector<std::uint64_t> estimates_mb,
                         std::optional<std::uint64_t> budget_mb)
    : estimates_mb_(std::move(estimates_mb)),
      budget_mb_(budget_mb),
      last_played_(estimates_mb_.size(), 0) {}

std::vector<std::uint64_t> IdleEngines::to_quit(const std::vector<bool>& running,
                                                std::uint64_t white, std::uint64_t black) {
  std::vector<std::uint64_t> chosen;
  if (budget_mb_) {
    std::uint64_t needed = 0;
    std::vector<std::uint64_t> idle;
    for (std::uint64_t p = 0; p < estimates_mb_.size(); ++p) {
      const bool plays = p == white || p == black;
      // Both players count toward the need even when their engines are not yet running; the sums
      // saturate instead of wrapping.
      if (running[p] || plays) needed = saturating_add(needed, estimates_mb_[p]);
      if (running[p] && !plays) idle.push_back(p);
    }
    std::ranges::stable_sort(idle, {}, [&](std::uint64_t p) { return last_played_[p]; });
    for (std::uint64_t p : idle) {
      // For example, with a budget of 1000, a need of 1500 and idle engines of 300 then 400 in
      // that order: 300 is quit, leaving 1200; 400 is quit, leaving 800; then the loop stops.
      if (needed <= *budget_mb_) break;
      chosen.push_back(p);
      needed = saturating_sub(needed, estimates_mb_[p]);
    }
  }
  // The counter advances even without a budget, so the order stays current if one is set.
  ++games_;
  last_played_[white] = games_;
  last_played_[black] = games_;
  return chosen;
}

}  // namespace vantorelle
