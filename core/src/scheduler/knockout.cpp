// Knockout batches: one per regular round and one per tie-break stage, each decided from the
// results of the batch before.
#include "scheduler/scheduler.hpp"

namespace vantorelle {

Result<std::optional<Batch>> Scheduler::knockout_batch(std::span<const RoundResult> results) {
  if (knockout_.round > 0) settle_knockout_batch(knockout_, results, games_);
  if (!knockout_.pending_ties.empty()) {
    auto batch = tie_break_batch();
    if (!batch) return std::unexpected(std::move(batch).error());
    return std::optional<Batch>(std::move(*batch));
  }
  const std::vector<ParticipantPair> pairs = start_knockout_round(knockout_);
  if (pairs.empty()) {
    finished_ = true;
    return std::nullopt;
  }
  Batch batch;
  for (const auto& [a, b] : pairs) {
    auto pushed = push_encounter_games(knockout_.round, a, b, games_, JobKind::Regular, batch);
    if (!pushed) return std::unexpected(std::move(pushed).error());
  }
  return std::optional<Batch>(std::move(batch));
}

// Tie-break matches are full encounters of the stage's kind; the armageddon game takes no opening
// of its own and leaves the colour balances alone.
Result<Batch> Scheduler::tie_break_batch() {
  const std::vector<ParticipantPair> pairs = start_tie_breaks(knockout_);
  const JobKind stage = knockout_.stage;
  Batch batch;
  for (const auto& [a, b] : pairs) {
    if (stage == JobKind::Armageddon) {
      ++game_counter_;
      ++pair_counter_;
      batch.push_back(job_from_current_opening(a, b, knockout_.round, stage));
      continue;
    }
    auto pushed = push_encounter_games(knockout_.round, a, b, games_, stage, batch);
    if (!pushed) return std::unexpected(std::move(pushed).error());
  }
  return batch;
}

}  // namespace vantorelle
