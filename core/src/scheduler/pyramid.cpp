// A pyramid: in each round every participant meets every earlier one, the earlier one as the
// encounter's first White. Under cutechess-cli's pairing rule the later one is first, and the
// rounds are numbered by the participant who joins: its encounters with all earlier ones make one
// round, counted on from cycle to cycle.
#include "scheduler/stage_kinds.hpp"

namespace vantorelle {
namespace {

class PyramidSchedule final : public FixedSchedule {
 public:
  PyramidSchedule(const TournamentConfig& config, const ScheduleShape& shape)
      : shape_(shape), joining_rounds_(config.pairing_rule == PairingRule::Cutechess) {}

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
      const std::uint64_t earlier = earlier_++;
      const std::uint64_t later = later_ + 1;
      if (!joining_rounds_) {
        return Encounter{.round = static_cast<std::uint32_t>(round_),
                         .first = earlier,
                         .second = later,
                         .games = shape_.games};
      }
      return Encounter{.round = static_cast<std::uint32_t>((round_ - 1) * (n - 1) + later),
                       .first = later,
                       .second = earlier,
                       .games = shape_.games};
    }
    return std::nullopt;
  }

  ScheduleShape shape_;
  bool joining_rounds_;
  // The next encounter's round, its later participant - 1 and its earlier participant.
  std::uint64_t round_ = 1;
  std::uint64_t later_ = 0;
  std::uint64_t earlier_ = 0;
};

}  // namespace

std::unique_ptr<FormatSchedule> pyramid_schedule(const TournamentConfig& config,
                                                 const ScheduleShape& shape) {
  return std::make_unique<PyramidSchedule>(config, shape);
}

}  // namespace vantorelle
