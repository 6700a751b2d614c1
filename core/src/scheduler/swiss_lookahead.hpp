// Whether the rounds left in a Swiss can still be paired, whatever their results.
//
// Every round pairs the field with no two participants meeting twice; an odd field sits one
// participant out, and a participant sits out at most once. A round that is sound on its own can
// leave the later rounds without any pairing (five engines over five rounds is a round robin: a
// round that pairs two of the last bye candidates with others than each other can strand them).
// Both Swiss pairing systems ask here before they commit a round. What is asked is the pairing
// and the byes only: which of the completions the later rounds take depends on their results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace vantorelle {

enum class Completion { Possible, Impossible, Unknown };

// Partner tries one round's lookahead may spend over all its questions.
inline constexpr std::uint64_t kSwissLookaheadBudget = 1'000'000;

// The field as the rounds so far left it: who met whom, and who may still sit a round out.
class SwissField {
 public:
  // `size` participants, none met, every one free to sit out once.
  explicit SwissField(std::size_t size);

  std::size_t size() const { return size_; }
  void meet(std::size_t a, std::size_t b);
  bool have_met(std::size_t a, std::size_t b) const;
  // Takes away the participant's one chance to sit out (it had the bye, or won by forfeit).
  void sit_out(std::size_t participant);
  bool may_sit_out(std::size_t participant) const;

 private:
  friend class SwissLookahead;

  std::size_t size_;
  std::size_t words_;               // 64-bit words of one row
  std::vector<std::uint64_t> met_;  // row a, bit b: a and b met (a row also holds a itself)
  std::vector<std::uint64_t> may_sit_out_;
};

// A round: who sits it out, if anyone, and the pairs.
struct SwissRoundPlan {
  std::optional<std::size_t> bye{};
  std::vector<std::pair<std::size_t, std::size_t>> pairs{};
};

// Whether two participants may meet in the round being planned.
using SwissPairAllowed = std::function<bool(std::size_t, std::size_t)>;

// Answers the questions of one round. Every partner and bye candidate tried, over all questions,
// spends one unit of the budget; once it is spent, what is not yet known is Unknown. The answers
// are a function of the questions asked, in their order: a round is paired the same way again on
// resume.
class SwissLookahead {
 public:
  explicit SwissLookahead(std::uint64_t budget = kSwissLookaheadBudget) : budget_(budget) {}

  // Whether `rounds` more rounds can follow `field`.
  Completion completion(SwissField field, std::uint32_t rounds);
  // A round of `field` with `bye` sitting it out (given exactly when the field is odd) and only
  // pairs `allowed` lets meet, after which `rounds` - 1 more can follow: the first found that the
  // budget does not prove a dead end. The pairs of the round itself are looked for under a budget
  // of their own. Nothing when there is none, or that budget runs out first.
  std::optional<SwissRoundPlan> plan_round(SwissField field, std::uint32_t rounds,
                                           std::optional<std::size_t> bye,
                                           const SwissPairAllowed& allowed);

 private:
  Completion rounds_after(SwissField& field, std::uint32_t rounds);
  Completion seat_round(SwissField& field, std::uint32_t rounds);
  Completion match_rest(SwissField& field, std::vector<std::uint64_t>& unmatched,
                        std::uint32_t rounds);
  static bool spend(std::uint64_t& budget);

  std::uint64_t budget_;
  // While a round is planned: its count of rounds, the pairs chosen so far and what may meet.
  std::uint32_t planned_rounds_ = 0;
  std::uint64_t planning_budget_ = 0;  // for the pairs of the planned round itself
  SwissRoundPlan planned_{};
  const SwissPairAllowed* allowed_ = nullptr;
  std::set<std::pair<std::uint64_t, std::uint64_t>> stuck_{};  // fields known to have no completion
};

}  // namespace vantorelle
