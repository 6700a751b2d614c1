// The knockout of cutechess-cli's pairing rule: a bracket of slots whose size is a power of two,
// and encounters that go on until one side has the better of them.
//
// The first `seeds` participants are ranked in their order, the others after them in an order drawn
// from the run's seed. The participant of rank r sits at slot s(r, x) of a bracket of x slots:
// s(1, n) = 0, s(r, n) = n/2 + s(r/2, n/2) for an even r, s((r+1)/2, n/2) for an odd one. Slots
// 2k and 2k+1 meet, and their winner takes slot k of the next round. The ranks of the first half
// sit at even slots; a bye takes the slot beside the best-ranked of them not yet given one, and the
// rest of the field fills the remaining slots in rank order.
//
// An encounter of g games is over once its leader has more than half the points of its length and
// leads by half a point (an odd g) or by a point and a half (an even g); a level one grows by one
// game (odd g) or two (even g). Each stage hands out, for every encounter still open, the games it
// must play before it can possibly be over, so the encounters of a round are played side by side.
// After kMaxExtraGames games beyond g, the participant of the upper slot goes through.
#include <algorithm>
#include <bit>
#include <numeric>
#include <span>

#include "scheduler/stage_kinds.hpp"
#include "util/rng.hpp"

namespace vantorelle {
namespace {

constexpr std::uint64_t kMaxExtraGames = 20;
constexpr std::uint64_t kBracketSalt = 0x6b6e6f636b6f7574;  // "knockout"

std::uint64_t slot_of_rank(std::uint64_t rank, std::uint64_t slots) {
  if (rank == 1 || slots < 2) return 0;
  if (rank % 2 == 0) return slots / 2 + slot_of_rank(rank / 2, slots / 2);
  return slot_of_rank(rank / 2 + 1, slots / 2);
}

struct Duel {
  std::uint64_t upper = 0;  // the participant of the lower-numbered slot: the encounter's first
  std::uint64_t lower = 0;
  double upper_points = 0;
  double lower_points = 0;
  std::uint64_t played = 0;
  std::uint64_t length = 0;
  std::optional<std::uint64_t> winner{};
};

class SlotKnockoutSchedule final : public StagedSchedule {
 public:
  SlotKnockoutSchedule(const TournamentConfig& config, const ScheduleShape& shape,
                       std::uint64_t seed)
      : games_(shape.games) {
    std::vector<std::uint64_t> ranked(shape.participants);
    std::iota(ranked.begin(), ranked.end(), 0U);
    const std::size_t seeded = std::min<std::size_t>(config.seeds, ranked.size());
    Rng rng(seed ^ kBracketSalt);
    rng.shuffle(std::span(ranked).subspan(seeded));
    field_ = first_round_field(ranked);
  }

  Result<void> take_results(std::span<const RoundResult> results) override {
    for (const RoundResult& result : results) {
      for (Duel& duel : duels_) {
        if (duel.winner) continue;
        const bool upper_white = result.white == duel.upper && result.black == duel.lower;
        if (!upper_white && !(result.white == duel.lower && result.black == duel.upper)) continue;
        const double upper = upper_white ? result.white_score : 1.0 - result.white_score;
        duel.upper_points += upper;
        duel.lower_points += 1.0 - upper;
        ++duel.played;
        break;
      }
    }
    return {};
  }

  Result<std::optional<StageStart>> begin_stage(const Tally&) override {
    for (Duel& duel : duels_) settle(duel);
    const bool round_over =
        std::ranges::all_of(duels_, [](const Duel& duel) { return duel.winner.has_value(); });
    if (round_over) {
      if (!duels_.empty()) {
        field_.clear();
        for (const Duel& duel : duels_) field_.push_back(*duel.winner);
      }
      if (field_.size() < 2) return std::nullopt;
      start_round();
    }
    std::vector<Encounter> encounters;
    for (const Duel& duel : duels_) {
      if (duel.winner) continue;
      encounters.push_back(Encounter{.round = round_,
                                     .first = duel.upper,
                                     .second = duel.lower,
                                     .games = duel.played + games_before_decision(duel),
                                     .first_game = duel.played});
    }
    set_stage(std::move(encounters));
    return StageStart{.round = round_};
  }

 private:
  // The first round's slots, a bye as nothing.
  static std::vector<std::optional<std::uint64_t>> first_round_field(
      std::span<const std::uint64_t> ranked) {
    const std::uint64_t m = ranked.size();
    if (m < 2) return {ranked.begin(), ranked.end()};
    const std::uint64_t slots = std::bit_ceil(m);
    const std::uint64_t half = slots / 2;
    const std::uint64_t byes = slots - m;
    std::vector<std::optional<std::uint64_t>> field(slots);
    std::uint64_t next = half;  // the best-ranked participant not yet seated
    for (std::uint64_t rank = 1; rank <= half; ++rank) {
      field[slot_of_rank(rank, slots)] = ranked[rank - 1];
      if (rank > byes) field[slot_of_rank(rank + half, slots)] = ranked[next++];
    }
    return field;
  }

  void start_round() {
    ++round_;
    duels_.clear();
    for (std::size_t slot = 0; slot + 1 < field_.size(); slot += 2) {
      const auto& upper = field_[slot];
      const auto& lower = field_[slot + 1];
      if (!upper || !lower) {
        duels_.push_back(Duel{.winner = upper ? upper : lower});
      } else {
        duels_.push_back(Duel{.upper = *upper, .lower = *lower, .length = games_});
      }
    }
  }

  bool over(double leader, double trailer, std::uint64_t length) const {
    const double lead = games_ % 2 == 1 ? 0.5 : 1.5;
    return leader > length / 2.0 && leader - trailer >= lead;
  }

  // Decides a duel whose games handed out have all come back, or lengthens it.
  void settle(Duel& duel) const {
    if (duel.winner || duel.played == 0) return;
    const bool upper_leads = duel.upper_points >= duel.lower_points;
    const double leader = std::max(duel.upper_points, duel.lower_points);
    const double trailer = std::min(duel.upper_points, duel.lower_points);
    if (over(leader, trailer, duel.length)) {
      duel.winner = upper_leads ? duel.upper : duel.lower;
    } else if (duel.played >= duel.length) {
      if (duel.length - games_ >= kMaxExtraGames) {
        duel.winner = duel.upper;
      } else {
        duel.length += games_ % 2 == 1 ? 1 : 2;
      }
    }
  }

  // The fewest games after which the duel can be over: its leader (either side when level)
  // winning all of them; its whole length when no run of wins settles it sooner.
  std::uint64_t games_before_decision(const Duel& duel) const {
    const double leader = std::max(duel.upper_points, duel.lower_points);
    const double trailer = std::min(duel.upper_points, duel.lower_points);
    const std::uint64_t left = duel.length - duel.played;
    for (std::uint64_t k = 1; k < left; ++k) {
      if (over(leader + static_cast<double>(k), trailer, duel.length)) return k;
    }
    return left;
  }

  std::uint64_t games_;
  std::vector<std::optional<std::uint64_t>> field_{};  // the slots of the round to come or in play
  std::vector<Duel> duels_{};                          // of the round in play, in slot order
  std::uint32_t round_ = 0;
};

}  // namespace

std::unique_ptr<FormatSchedule> slot_knockout_schedule(const TournamentConfig& config,
                                                       const ScheduleShape& shape,
                                                       std::uint64_t seed) {
  return std::make_unique<SlotKnockoutSchedule>(config, shape, seed);
}

}  // namespace vantorelle
