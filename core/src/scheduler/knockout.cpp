// Knockout stages: one per regular round and one per tie-break stage, each decided from the
// results of all of its games, which may have come in several batches.
#include "scheduler/scheduler.hpp"

namespace vantorelle {

Result<std::optional<Batch>> Scheduler::knockout_batch(std::span<const RoundResult> results) {
  if (knockout_.round > 0) add_knockout_results(knockout_, results);
  if (stage_scheduled()) {
    if (knockout_.round > 0) settle_knockout_batch(knockout_, games_);
    std::vector<ParticipantPair> pairs;
    if (!knockout_.pending_ties.empty()) {
      pairs = start_tie_breaks(knockout_);
    } else {
      pairs = start_knockout_round(knockout_);
      if (pairs.empty()) {
        finished_ = true;
        return std::nullopt;
      }
    }
    begin_knockout_stage(pairs);
  }
  auto batch = fill_batch();
  if (!batch) return std::unexpected(std::move(batch).error());
  return std::optional<Batch>(std::move(*batch));
}

// Tie-break matches are full encounters of the stage's kind; armageddon is one game.
void Scheduler::begin_knockout_stage(std::span<const ParticipantPair> pairs) {
  const JobKind stage = knockout_.stage;
  std::vector<Encounter> encounters;
  for (const auto& [a, b] : pairs) {
    encounters.push_back(Encounter{.round = knockout_.round,
                                   .first = a,
                                   .second = b,
                                   .games = stage == JobKind::Armageddon ? 1 : games_,
                                   .kind = stage});
  }
  begin_stage(std::move(encounters));
}

}  // namespace vantorelle
