// A gauntlet: the first `seeds` participants play every pool participant in each round; seeds
// never meet each other, nor do pool participants.
#include "scheduler/stage_kinds.hpp"

namespace vantorelle {
namespace {

class GauntletSchedule final : public FixedSchedule {
 public:
  explicit GauntletSchedule(const ScheduleShape& shape) : shape_(shape) {}

 private:
  std::optional<CoreError> refusal() const override {
    if (shape_.seeds >= shape_.participants)
      return CoreError::config("gauntlet needs pool engines");
    return std::nullopt;
  }

  std::optional<Encounter> next_encounter() override {
    while (round_ <= shape_.rounds) {
      if (shape_.seeds + pool_next_ >= shape_.participants) {
        pool_next_ = 0;
        ++seed_;
      }
      if (seed_ >= shape_.seeds) {
        seed_ = 0;
        ++round_;
        continue;
      }
      return Encounter{.round = static_cast<std::uint32_t>(round_),
                       .first = seed_,
                       .second = shape_.seeds + pool_next_++,
                       .games = shape_.games};
    }
    return std::nullopt;
  }

  ScheduleShape shape_;
  // The next encounter's round, seed and pool participant (counted from the first after the seeds).
  std::uint64_t round_ = 1;
  std::uint64_t seed_ = 0;
  std::uint64_t pool_next_ = 0;
};

}  // namespace

std::unique_ptr<FormatSchedule> gauntlet_schedule(const ScheduleShape& shape) {
  return std::make_unique<GauntletSchedule>(shape);
}

}  // namespace vantorelle
