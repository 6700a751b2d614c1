// Knockout stages: one per regular round and one per tie-break stage, each decided from the
// results of all of its games, which may have come in several batches.
#include "scheduler/knockout_bracket.hpp"
#include "scheduler/stage_kinds.hpp"

namespace vantorelle {
namespace {

class KnockoutSchedule final : public StagedSchedule {
 public:
  explicit KnockoutSchedule(const ScheduleShape& shape) : games_(shape.games) {
    for (std::uint64_t i = 0; i < shape.participants; ++i) bracket_.alive.push_back(i);
  }

  Result<void> take_results(std::span<const RoundResult> results) override {
    if (bracket_.round > 0) add_knockout_results(bracket_, results);
    return {};
  }

  Result<std::optional<StageStart>> begin_stage(const Tally&) override {
    if (bracket_.round > 0) settle_knockout_batch(bracket_, games_);
    std::vector<ParticipantPair> pairs;
    if (!bracket_.pending_ties.empty()) {
      pairs = start_tie_breaks(bracket_);
    } else {
      pairs = start_knockout_round(bracket_);
      if (pairs.empty()) return std::nullopt;
    }
    // Tie-break matches are full encounters of the stage's kind; armageddon is one game.
    const JobKind stage = bracket_.stage;
    std::vector<Encounter> encounters;
    for (const auto& [a, b] : pairs) {
      encounters.push_back(Encounter{.round = bracket_.round,
                                     .first = a,
                                     .second = b,
                                     .games = stage == JobKind::Armageddon ? 1 : games_,
                                     .kind = stage});
    }
    set_stage(std::move(encounters));
    return StageStart{.round = bracket_.round};
  }

  const std::vector<DecidedEncounter>& decided_encounters() const override {
    return bracket_.decided;
  }

 private:
  std::uint32_t games_;
  KnockoutBracket bracket_{};
};

}  // namespace

std::unique_ptr<FormatSchedule> knockout_schedule(const ScheduleShape& shape) {
  return std::make_unique<KnockoutSchedule>(shape);
}

}  // namespace vantorelle
