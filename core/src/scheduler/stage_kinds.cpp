/*
 * Holds the shared defaults of the format schedules. FixedSchedule has a single stage whose
 * pairings it draws one by one from next_encounter. StagedSchedule hands out, in order, the
 * encounters a subclass sets for each stage.
 */
#include "scheduler/stage_kinds.hpp"

#include <utility>

namespace vantorelle {

Result<void> FormatSchedule::take_results(std::span<const RoundResult>) {
  return {};
}

const std::vector<DutchPlayer>& FormatSchedule::dutch_players() const {
  static const std::vector<DutchPlayer> none;
  return none;
}

const std::vector<DecidedEncounter>& FormatSchedule::decided_encounters() const {
  static const std::vector<DecidedEncounter> none;
  return none;
}

Result<std::optional<StageStart>> FixedSchedule::begin_stage(const Tally&) {
  // exchange returns the old flag, so the single stage is given once and a second call ends the
  // schedule; refusal is checked on the first call only.
  if (std::exchange(begun_, true)) return std::nullopt;
  if (auto refused = refusal()) return std::unexpected(std::move(*refused));
  return StageStart{};
}

Result<std::optional<Pairing>> FixedSchedule::next_pairing() {
  auto encounter = next_encounter();
  if (!encounter) return std::nullopt;
  return Pairing(*encounter);
}

Result<std::optional<Pairing>> StagedSchedule::next_pairing() {
  if (next_ == stage_.size()) return std::nullopt;
  return Pairing(stage_[next_++]);
}

void StagedSchedule::set_stage(std::vector<Encounter> encounters) {
  stage_ = std::move(encounters);
  next_ = 0;
}

}  // namespace vantorelle
