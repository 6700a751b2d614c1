// A match: the first two participants meet once per round. An SPRT decides on game pairs, so its
// budget is rounded up to whole pairs, in one round.
#include "config/sprt_keys.hpp"
#include "scheduler/stage_kinds.hpp"

namespace vantorelle {
namespace {

class MatchSchedule final : public FixedSchedule {
 public:
  MatchSchedule(const TournamentConfig& config, const ScheduleShape& shape)
      : participants_(shape.participants) {
    if (config.sprt) {
      const std::uint64_t budget = effective<&SprtConfig::max_games>(*config.sprt);
      round_games_ = budget + budget % 2;
      rounds_ = 1;
    } else {
      round_games_ = shape.games;
      rounds_ = shape.rounds;
    }
  }

 private:
  std::optional<CoreError> refusal() const override {
    if (participants_ < 2) return CoreError::config("a match needs two participants");
    return std::nullopt;
  }

  std::optional<Encounter> next_encounter() override {
    if (round_ > rounds_) return std::nullopt;
    return Encounter{.round = static_cast<std::uint32_t>(round_++),
                     .first = 0,
                     .second = 1,
                     .games = round_games_};
  }

  std::size_t participants_;
  std::uint64_t round_games_ = 1;
  std::uint32_t rounds_ = 1;
  std::uint64_t round_ = 1;  // of the next encounter
};

}  // namespace

std::unique_ptr<FormatSchedule> match_schedule(const TournamentConfig& config,
                                               const ScheduleShape& shape) {
  return std::make_unique<MatchSchedule>(config, shape);
}

}  // namespace vantorelle
