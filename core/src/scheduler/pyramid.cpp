// A pyramid: in each round every participant meets every earlier one, the earlier one as the
// encounter's first White.
#include "scheduler/stage_kinds.hpp"

namespace vantorelle {
namespace {

class PyramidSchedule final : public FixedSchedule {
 public:
  explicit PyramidSchedule(const ScheduleShape& shape) : shape_(shape) {}

 private:
  std::optional<Encounter> next_encounter() override {
    const std::size_t n = shape_.participants;
    if (n < 2) return std::nullopt;
    while (round_ <= shape_.rounds) {
      if (earlier_ > later_) {
        earlier_ = 0;
        ++later_;
      }
      if (later_ + 1 >= n) {
        later_ = 0;
        ++round_;
        continue;
      }
      return Encounter{.round = static_cast<std::uint32_t>(round_),
                       .first = earlier_++,
                       .second = later_ + 1,
                       .games = shape_.games};
    }
    return std::nullopt;
  }

  ScheduleShape shape_;
  // The next encounter's round, its later participant - 1 and its earlier participant.
  std::uint64_t round_ = 1;
  std::uint64_t later_ = 0;
  std::uint64_t earlier_ = 0;
};

}  // namespace

std::unique_ptr<FormatSchedule> pyramid_schedule(const ScheduleShape& shape) {
  return std::make_unique<PyramidSchedule>(shape);
}

}  // namespace vantorelle
