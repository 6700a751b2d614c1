// The formats whose whole schedule is known in advance: match, round robin (single and double),
// gauntlet and pyramid. Each produces every game in its first batch, except the match, whose games
// come in bounded chunks.
#include <algorithm>
#include <numeric>

#include "scheduler/scheduler.hpp"

namespace vantorelle {
namespace {

// An SPRT match without `max-games` is bounded here; the test usually decides long before.
constexpr std::uint64_t kSprtDefaultGames = 20000;

}  // namespace

Result<std::optional<Batch>> Scheduler::match_batch() {
  if (participant_count() < 2) {
    finished_ = true;
    return std::unexpected(CoreError::config("a match needs two participants"));
  }
  // An SPRT decides on game pairs, so its budget is rounded up to whole pairs, in one round.
  const bool sprt = config_.sprt.has_value();
  const std::uint64_t sprt_games = sprt ? config_.sprt->max_games.value_or(kSprtDefaultGames) : 0;
  const std::uint64_t round_games = sprt ? sprt_games + sprt_games % 2 : games_;
  const std::uint32_t rounds = sprt ? 1 : rounds_;
  Batch batch;
  while (match_round_ <= rounds && batch.size() < kMatchChunkGames) {
    const std::uint64_t end =
        match_round_games_ +
        std::min<std::uint64_t>(kMatchChunkGames - batch.size(), round_games - match_round_games_);
    if (auto pushed = push_encounter_games(match_round_, 0, 1, round_games, JobKind::Regular, batch,
                                           match_round_games_, end);
        !pushed) {
      finished_ = true;
      return std::unexpected(std::move(pushed).error());
    }
    match_round_games_ = end;
    if (match_round_games_ == round_games) {
      ++match_round_;
      match_round_games_ = 0;
    }
  }
  if (match_round_ > rounds) finished_ = true;
  return std::optional<Batch>(std::move(batch));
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
