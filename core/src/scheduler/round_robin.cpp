// Round robins, single and double: every participant meets every other once per leg, in rounds
// laid out by the circle method.
#include <algorithm>
#include <numeric>

#include "scheduler/stage_kinds.hpp"

namespace vantorelle {
namespace {

// Slot 0 stays put while the others rotate one place per round; table l seats slot l against slot
// slots - 1 - l. An odd field gets an empty slot (index n); whoever meets it sits the round out
// without a bye. Every cycle and leg starts from the same slot order, so cycles repeat the
// pairings and the second leg repeats the first with colours exchanged.
//
// Under fastchess's pairing rule the circle gives way to the engines' own order: each cycle and
// leg walks 0-1, 0-2, ..., 1-2, ..., and every pairing is a round of its own.
//
// Who is an encounter's first follows the colour rule: on its own, every other table turns, so that
// a participant's colours alternate from round to round; when colours alternate between each two
// participants, the upper slot; when they follow the game's number, the earlier participant.
class RoundRobinSchedule final : public FixedSchedule {
 public:
  RoundRobinSchedule(const TournamentConfig& config, const ScheduleShape& shape)
      : shape_(shape),
        legs_(config.format == FormatKind::DoubleRoundRobin ? 2 : 1),
        color_rule_(config.color_rule),
        engine_order_(config.pairing_rule == PairingRule::Fastchess) {}

 private:
  std::optional<Encounter> next_encounter() override {
    const std::size_t n = shape_.participants;
    if (n < 2) return std::nullopt;
    if (engine_order_) return next_in_engine_order();
    const std::size_t slots = n + n % 2;
    while (cycle_ <= shape_.rounds) {
      if (order_.empty()) {  // a leg begins
        order_.resize(slots);
        std::iota(order_.begin(), order_.end(), 0U);
        circle_ = 1;
        table_ = 0;
      }
      if (circle_ == slots) {  // the leg is over
        order_.clear();
        if (++leg_ == legs_) {
          leg_ = 0;
          ++cycle_;
        }
        continue;
      }
      if (table_ == slots / 2) {  // the circle is over
        std::rotate(order_.begin() + 1, order_.end() - 1, order_.end());
        ++circle_;
        table_ = 0;
        continue;
      }
      if (table_ == 0) ++rounds_begun_;
      const std::uint64_t l = table_++;
      const std::uint64_t first = order_[l];
      const std::uint64_t second = order_[slots - 1 - l];
      if (first == n || second == n) continue;
      const bool flip = turned(l, first, second) != (leg_ == 1);
      return Encounter{.round = rounds_begun_,
                       .first = flip ? second : first,
                       .second = flip ? first : second,
                       .games = shape_.games};
    }
    return std::nullopt;
  }

  std::optional<Encounter> next_in_engine_order() {
    const std::size_t n = shape_.participants;
    while (cycle_ <= shape_.rounds) {
      if (++later_ == n) {
        later_ = ++earlier_ + 1;
      }
      if (later_ >= n) {  // the leg is over
        earlier_ = 0;
        later_ = 0;
        if (++leg_ == legs_) {
          leg_ = 0;
          ++cycle_;
        }
        continue;
      }
      const bool flip = leg_ == 1;
      return Encounter{.round = ++rounds_begun_,
                       .first = flip ? later_ : earlier_,
                       .second = flip ? earlier_ : later_,
                       .games = shape_.games};
    }
    return std::nullopt;
  }

  bool turned(std::uint64_t table, std::uint64_t upper, std::uint64_t lower) const {
    if (!color_rule_) return table % 2 == 1;
    if (*color_rule_ == ColorRule::PairAlternation) return false;
    return upper > lower;
  }

  ScheduleShape shape_;
  std::uint32_t legs_;
  std::optional<ColorRule> color_rule_;
  std::uint64_t cycle_ = 1;
  std::uint32_t leg_ = 0;
  std::uint64_t circle_ = 0;            // rounds of the leg begun, counted from 1
  std::uint64_t table_ = 0;             // the next table of the round
  std::uint32_t rounds_begun_ = 0;      // numbered across cycles and legs
  std::vector<std::uint64_t> order_{};  // the slots of the circle; empty between legs
  // In engine order: the last pairing handed out of the leg, (0, 0) before its first.
  bool engine_order_;
  std::uint64_t earlier_ = 0;
  std::uint64_t later_ = 0;
};

}  // namespace

std::unique_ptr<FormatSchedule> round_robin_schedule(const TournamentConfig& config,
                                                     const ScheduleShape& shape) {
  return std::make_unique<RoundRobinSchedule>(config, shape);
}

}  // namespace vantorelle
