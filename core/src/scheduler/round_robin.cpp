// The formats whose whole schedule is known in advance: match, round robin (single and double),
// gauntlet and pyramid. Their encounters are worked out one at a time, as the batches need them.
#include <algorithm>
#include <numeric>

#include "scheduler/scheduler.hpp"

namespace vantorelle {

// A format known in advance is one stage: its encounters come from nested loops, and a batch
// stops where the limit falls, inside an encounter if need be.
Result<std::optional<Batch>> Scheduler::fixed_schedule_batch() {
  const std::size_t n = participant_count();
  std::optional<CoreError> refused;
  if (config_.format == FormatKind::Match && n < 2) {
    refused = CoreError::config("a match needs two participants");
  } else if (config_.format == FormatKind::Gauntlet && seeds_ >= n) {
    refused = CoreError::config("gauntlet needs pool engines");
  }
  if (refused) {
    finished_ = true;
    return std::unexpected(std::move(*refused));
  }
  auto batch = fill_batch();
  if (!batch) {
    finished_ = true;
    return std::unexpected(std::move(batch).error());
  }
  if (stage_scheduled()) finished_ = true;
  return std::optional<Batch>(std::move(*batch));
}

// One encounter per round. An SPRT decides on game pairs, so its budget is rounded up to whole
// pairs, in one round.
std::optional<Scheduler::Encounter> Scheduler::next_match_encounter() {
  const bool sprt = config_.sprt.has_value();
  const std::uint64_t sprt_games =
      sprt ? config_.sprt->max_games.value_or(kDefaultSprtMaxGames) : 0;
  const std::uint64_t round_games = sprt ? sprt_games + sprt_games % 2 : games_;
  const std::uint64_t rounds = sprt ? 1 : rounds_;
  if (cursor_.round > rounds) return std::nullopt;
  return Encounter{.round = static_cast<std::uint32_t>(cursor_.round++),
                   .first = 0,
                   .second = 1,
                   .games = round_games};
}

// The circle method: slot 0 stays put while the others rotate one place per round. An odd field
// gets an empty slot (index n); whoever meets it sits the round out without a bye. Every cycle and
// leg starts from the same slot order, so cycles repeat the pairings and the second leg repeats the
// first with colours exchanged.
std::optional<Scheduler::Encounter> Scheduler::next_round_robin_encounter() {
  const std::size_t n = participant_count();
  if (n < 2) return std::nullopt;
  const std::size_t slots = n + n % 2;
  const std::uint32_t legs = config_.format == FormatKind::DoubleRoundRobin ? 2 : 1;
  FixedCursor& c = cursor_;
  while (c.round <= rounds_) {
    if (c.order.empty()) {  // a leg begins
      c.order.resize(slots);
      std::iota(c.order.begin(), c.order.end(), 0U);
      c.outer = 1;
      c.inner = 0;
    }
    if (c.outer == slots) {  // the leg is over
      c.order.clear();
      if (++c.leg == legs) {
        c.leg = 0;
        ++c.round;
      }
      continue;
    }
    if (c.inner == slots / 2) {  // the circle is over
      std::rotate(c.order.begin() + 1, c.order.end() - 1, c.order.end());
      ++c.outer;
      c.inner = 0;
      continue;
    }
    if (c.inner == 0) ++c.rounds_begun;
    const std::uint64_t l = c.inner++;
    const std::uint64_t first = c.order[l];
    const std::uint64_t second = c.order[slots - 1 - l];
    if (first == n || second == n) continue;
    const bool flip = (l % 2 == 1) != (c.leg == 1);
    return Encounter{.round = c.rounds_begun,
                     .first = flip ? second : first,
                     .second = flip ? first : second,
                     .games = games_};
  }
  return std::nullopt;
}

// The first `seeds` participants play every pool participant; seeds never meet each other, nor do
// pool participants.
std::optional<Scheduler::Encounter> Scheduler::next_gauntlet_encounter() {
  const std::size_t n = participant_count();
  FixedCursor& c = cursor_;
  while (c.round <= rounds_) {
    if (seeds_ + c.inner >= n) {
      c.inner = 0;
      ++c.outer;
    }
    if (c.outer >= seeds_) {
      c.outer = 0;
      ++c.round;
      continue;
    }
    return Encounter{.round = static_cast<std::uint32_t>(c.round),
                     .first = c.outer,
                     .second = seeds_ + c.inner++,
                     .games = games_};
  }
  return std::nullopt;
}

// Each participant meets every earlier one, the earlier one as the encounter's first White.
std::optional<Scheduler::Encounter> Scheduler::next_pyramid_encounter() {
  const std::size_t n = participant_count();
  if (n < 2) return std::nullopt;
  FixedCursor& c = cursor_;
  while (c.round <= rounds_) {
    if (c.inner > c.outer) {
      c.inner = 0;
      ++c.outer;
    }
    if (c.outer + 1 >= n) {
      c.outer = 0;
      ++c.round;
      continue;
    }
    return Encounter{.round = static_cast<std::uint32_t>(c.round),
                     .first = c.inner++,
                     .second = c.outer + 1,
                     .games = games_};
  }
  return std::nullopt;
}

}  // namespace vantorelle
