// The knockout of cutechess-cli's pairing rule: a bracket of slots whose size is a power of two,
// and encounters that go on until one side has the better of them.
//
// The first `seeds` participants are ranked in their order, the others after them in an order drawn
// from the run's seed. The participant of rank r sits at slot s(r, x) of a bracket of x slots:
// s(1, n) = 0, s(r, n) = n/2 + s(r/2, n/2) for an even r, s((r+1)/2, n/2) for an odd one. Slots
// 2k and 2k+1 meet, and their winner takes slot k of the next round. A field of m < x has x - m
// byes, ranks m+1 .. x: bye b takes the slot beside rank b, and whoever sat there moves to the
// bye's own slot s(m+b, x), so one participant may move more than once.
//
// Scores count in half-points. An encounter of g games is over once its leader has more than g of
// them and leads: by any margin for an odd g; for an even g by 3, or by 1 or 2 once an even number
// of games has been played. Each stage hands out the games an encounter must play before it can
// possibly be over: for every encounter still open, side by side, or under `encounter-order =
// "in-turn"` for the first of them only, so that each is played to its end before the next
// begins. After kMaxExtraGames games beyond g, the participant of the upper slot goes through.
#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>
#include <span>
#include <utility>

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
  std::uint64_t upper_halves = 0;  // half-points
  std::uint64_t lower_halves = 0;
  std::uint64_t played = 0;
  std::optional<std::uint64_t> winner{};

  std::uint64_t loser() const { return winner == upper ? lower : upper; }
};

class SlotKnockoutSchedule final : public StagedSchedule {
 public:
  SlotKnockoutSchedule(const TournamentConfig& config, const ScheduleShape& shape,
                       std::uint64_t seed)
      : games_(shape.games), in_turn_(config.encounter_order == EncounterOrder::InTurn) {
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
        const auto white_halves = static_cast<std::uint64_t>(std::lround(result.white_score * 2));
        const std::uint64_t upper = upper_white ? white_halves : 2 - white_halves;
        duel.upper_halves += upper;
        duel.lower_halves += 2 - upper;
        ++duel.played;
        break;
      }
    }
    return {};
  }

  Result<std::optional<StageStart>> begin_stage(const Tally&) override {
    for (Duel& duel : duels_) {
      if (!settle(duel)) continue;
      const std::uint64_t extra = duel.played > games_ ? duel.played - games_ : 0;
      decided_.push_back({round_, *duel.winner, duel.loser(),
                          extra == 0 ? DecidedBy::Games : DecidedBy::ExtraGames, extra});
    }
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
      if (in_turn_) break;
    }
    set_stage(std::move(encounters));
    return StageStart{.round = round_};
  }

  const std::vector<DecidedEncounter>& decided_encounters() const override { return decided_; }

 private:
  // The first round's slots, a bye as nothing.
  static std::vector<std::optional<std::uint64_t>> first_round_field(
      std::span<const std::uint64_t> ranked) {
    const std::uint64_t m = ranked.size();
    if (m < 2) return {ranked.begin(), ranked.end()};
    const std::uint64_t slots = std::bit_ceil(m);
    std::vector<std::optional<std::uint64_t>> field(slots);
    for (std::uint64_t rank = 1; rank <= m; ++rank) {
      field[slot_of_rank(rank, slots)] = ranked[rank - 1];
    }
    for (std::uint64_t bye = 1; bye <= slots - m; ++bye) {
      const std::uint64_t beside_seed = slot_of_rank(bye, slots) ^ 1U;
      field[slot_of_rank(m + bye, slots)] = std::exchange(field[beside_seed], std::nullopt);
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
        if (duels_.back().winner) {
          const std::uint64_t bye = *duels_.back().winner;
          decided_.push_back({round_, bye, bye, DecidedBy::Bye});
        }
      } else {
        duels_.push_back(Duel{.upper = *upper, .lower = *lower});
      }
    }
  }

  // Whether an encounter whose `played` games have all come back is over: its leader has more
  // than g half-points and leads by any margin (an odd g), or by 3, or by 1 or 2 after an even
  // number of games (an even g).
  bool over(std::uint64_t leader, std::uint64_t trailer, std::uint64_t played) const {
    if (leader <= games_ || leader == trailer) return false;
    return games_ % 2 == 1 || leader - trailer >= 3 || played % 2 == 0;
  }

  // Decides a duel whose games handed out have all come back; true when this decided it.
  bool settle(Duel& duel) const {
    if (duel.winner || duel.played == 0) return false;
    const std::uint64_t leader = std::max(duel.upper_halves, duel.lower_halves);
    const std::uint64_t trailer = std::min(duel.upper_halves, duel.lower_halves);
    if (over(leader, trailer, duel.played)) {
      duel.winner = duel.upper_halves > duel.lower_halves ? duel.upper : duel.lower;
    } else if (duel.played >= games_ + kMaxExtraGames) {
      duel.winner = duel.upper;
    }
    return duel.winner.has_value();
  }

  // The fewest games after which the duel can be over: its leader (either side when level)
  // winning all of them gives it the widest lead there is, and needs at least enough of them to
  // pass g half-points. No more than the cap leaves.
  std::uint64_t games_before_decision(const Duel& duel) const {
    const std::uint64_t leader = std::max(duel.upper_halves, duel.lower_halves);
    const std::uint64_t trailer = std::min(duel.upper_halves, duel.lower_halves);
    const std::uint64_t left = games_ + kMaxExtraGames - duel.played;
    for (std::uint64_t k = leader <= games_ ? (games_ - leader) / 2 + 1 : 1; k < left; ++k) {
      if (over(leader + 2 * k, trailer, duel.played + k)) return k;
    }
    return left;
  }

  std::uint64_t games_;
  bool in_turn_;
  std::vector<std::optional<std::uint64_t>> field_{};  // the slots of the round to come or in play
  std::vector<Duel> duels_{};                          // of the round in play, in slot order
  std::vector<DecidedEncounter> decided_{};            // every duel decided and bye, in order
  std::uint32_t round_ = 0;
};

}  // namespace

std::unique_ptr<FormatSchedule> slot_knockout_schedule(const TournamentConfig& config,
                                                       const ScheduleShape& shape,
                                                       std::uint64_t seed) {
  return std::make_unique<SlotKnockoutSchedule>(config, shape, seed);
}

}  // namespace vantorelle
