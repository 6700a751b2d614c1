// The two shapes of a format schedule. A format known in advance is one stage whose encounters are
// worked out one at a time; a format paired from results lays out each stage's encounters when it
// begins and hands them out in order.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "scheduler/format_schedule.hpp"

namespace vantorelle {

class FixedSchedule : public FormatSchedule {
 public:
  Result<std::optional<StageStart>> begin_stage(const Tally& tally) final;
  Result<std::optional<Pairing>> next_pairing() final;

 protected:
  // Why the field cannot play the format, if it cannot.
  virtual std::optional<CoreError> refusal() const { return std::nullopt; }
  virtual std::optional<Encounter> next_encounter() = 0;

 private:
  bool begun_ = false;
};

class StagedSchedule : public FormatSchedule {
 public:
  Result<std::optional<Pairing>> next_pairing() final;

 protected:
  void set_stage(std::vector<Encounter> encounters);

 private:
  std::vector<Encounter> stage_{};
  std::size_t next_ = 0;  // the first encounter not yet handed out
};

}  // namespace vantorelle
