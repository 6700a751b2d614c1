// The rounds of a Swiss tournament: each round is paired once all games of the round before have
// been handed out and their results fed back, by the legacy system or by FIDE Dutch.
#pragma once

#include <cstdint>

#include "scheduler/stage_kinds.hpp"

namespace vantorelle {

class SwissRounds : public StagedSchedule {
 public:
  explicit SwissRounds(const ScheduleShape& shape) : shape_(shape) {}

  Result<std::optional<StageStart>> begin_stage(const Tally& tally) final;

 protected:
  // Lays out the encounters of `round`; the bye, if any, is the round's to award.
  virtual Result<std::optional<std::uint64_t>> pair_round(std::uint32_t round,
                                                          const Tally& tally) = 0;
  // The round being played; 0 before the first.
  std::uint32_t round() const { return round_; }

  ScheduleShape shape_;

 private:
  std::uint32_t round_ = 0;
};

}  // namespace vantorelle
