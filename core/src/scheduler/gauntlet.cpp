// A gauntlet: the first `seeds` participants play every pool participant in each round; pool
// participants never meet, and seeds meet only under fastchess's pairing rule, where each seed
// plays every participant after it.
#include "scheduler/stage_kinds.hpp"

namespace vantorelle {
namespace {

class GauntletSchedule final : public FixedSchedule {
 public:
  GauntletSchedule(const TournamentConfig& config, const ScheduleShape& shape)
      : shape_(shape), seeds_meet_(config.pairing_rule == PairingRule::Fastchess) {}

 private:
  std::optional<CoreError> refusal() const override {
    if (shape_.seeds >= shape_.participants)
      return CoreError::config("gauntlet needs pool engines");
    return std::nullopt;
  }

  std::optional<Encounter> next_encounter() override {
    while (round_ <= shape_.rounds) {
      if (seed_ >= shape_.seeds) {
        seed_ = 0;
        opponent_ = 0;
        ++round_;
        continue;
      }
      if (opponent_ == 0) opponent_ = seeds_meet_ ? seed_ + 1 : shape_.seeds;
      if (opponent_ >= shape_.participants) {
        opponent_ = 0;
        ++seed_;
        continue;
      }
      return Encounter{.round = static_cast<std::uint32_t>(round_),
                       .first = seed_,
                       .second = opponent_++,
                       .games = shape_.games};
    }
    return std::nullopt;
  }

  ScheduleShape shape_;
  bool seeds_meet_;
  // The next encounter's round, seed and opponent (0 before the seed's first).
  std::uint64_t round_ = 1;
  std::uint64_t seed_ = 0;
  std::uint64_t opponent_ = 0;
};

}  // namespace

std::unique_ptr<FormatSchedule> gauntlet_schedule(const TournamentConfig& config,
                                                  const ScheduleShape& shape) {
  return std::make_unique<GauntletSchedule>(config, shape);
}

}  // namespace vantorelle
