// The formats whose whole schedule is known in advance: match, round robin (single and double),
// gauntlet and pyramid. Each produces every game in its first batch.
#include <algorithm>
#include <numeric>

#include "scheduler/scheduler.hpp"

namespace vantorelle {
namespace {

// An SPRT match without `max-games` is bounded here; the test usually decides long before.
constexpr std::uint64_t kSprtDefaultGames = 20000;

}  // namespace

Result<Batch> Scheduler::match_batch() {
  if (participant_count() < 2) {
    return std::unexpected(CoreError::config("a match needs two participants"));
  }
  Batch batch;
  if (config_.sprt) {
    // An SPRT decides on game pairs, so the budget is rounded up to whole pairs.
    const std::uint64_t max_games = config_.sprt->max_games.value_or(kSprtDefaultGames);
    const std::uint64_t games = max_games + max_games % 2;
    if (auto pushed = push_encounter_games(1, 0, 1, games, JobKind::Regular, batch); !pushed) {
      return std::unexpected(std::move(pushed).error());
    }
    return batch;
  }
  for (std::uint32_t round = 1; round <= rounds_; ++round) {
    if (auto pushed = push_encounter_games(round, 0, 1, games_, JobKind::Regular, batch); !pushed) {
      return std::unexpected(std::move(pushed).error());
    }
  }
  return batch;
}

// The circle method: slot 0 stays put while the others rotate one place per round. An odd field
// gets an empty slot (index n); whoever meets it sits the round out without a bye. Every cycle and
// leg starts from the same slot order, so cycles repeat the pairings and the second leg repeats the
// first with colours exchanged.
Result<Batch> Scheduler::schedule_round_robin(bool double_round_robin) {
  const std::size_t n = participant_count();
  const std::size_t slots = n + n % 2;
  const int legs = double_round_robin ? 2 : 1;
  Batch batch;
  std::uint32_t round = 0;
  for (std::uint32_t cycle = 0; cycle < rounds_; ++cycle) {
    for (int leg = 0; leg < legs; ++leg) {
      std::vector<std::uint64_t> order(slots);
      std::iota(order.begin(), order.end(), 0U);
      for (std::size_t circle = 1; circle < slots; ++circle) {
        ++round;
        for (std::size_t l = 0; l < slots / 2; ++l) {
          const std::uint64_t first = order[l];
          const std::uint64_t second = order[slots - 1 - l];
          if (first == n || second == n) continue;
          const bool flip = (l % 2 == 1) != (leg == 1);
          auto pushed = push_encounter_games(round, flip ? second : first, flip ? first : second,
                                             games_, JobKind::Regular, batch);
          if (!pushed) return std::unexpected(std::move(pushed).error());
        }
        std::rotate(order.begin() + 1, order.end() - 1, order.end());
      }
    }
  }
  return batch;
}

// The first `seeds` participants play every pool participant; seeds never meet each other, nor do
// pool participants.
Result<Batch> Scheduler::gauntlet_batch() {
  const std::size_t n = participant_count();
  if (seeds_ >= n) return std::unexpected(CoreError::config("gauntlet needs pool engines"));
  Batch batch;
  for (std::uint32_t round = 1; round <= rounds_; ++round) {
    for (std::uint64_t seed = 0; seed < seeds_; ++seed) {
      for (std::uint64_t pool = seeds_; pool < n; ++pool) {
        auto pushed = push_encounter_games(round, seed, pool, games_, JobKind::Regular, batch);
        if (!pushed) return std::unexpected(std::move(pushed).error());
      }
    }
  }
  return batch;
}

// Each participant meets every earlier one, the earlier one as the encounter's first White.
Result<Batch> Scheduler::pyramid_batch() {
  const std::size_t n = participant_count();
  Batch batch;
  for (std::uint32_t round = 1; round <= rounds_; ++round) {
    for (std::uint64_t k = 1; k < n; ++k) {
      for (std::uint64_t j = 0; j < k; ++j) {
        auto pushed = push_encounter_games(round, j, k, games_, JobKind::Regular, batch);
        if (!pushed) return std::unexpected(std::move(pushed).error());
      }
    }
  }
  return batch;
}

}  // namespace vantorelle
