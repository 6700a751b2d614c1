// Whether the rounds left in a Swiss can still be paired, whatever their results.
//
// Every round pairs the field with no two participants meeting twice; an odd field sits one
// participant out, and a participant sits out at most once. Where colours are tracked (FIDE Dutch,
// one game per pair), a participant also never reaches three more games with one colour than with
// the other, nor three games in a row with one colour. A round that is sound on its own can leave
// the later rounds without any pairing (five engines over five rounds is a round robin: a round
// that pairs two of the last bye candidates with others than each other can strand them). Both
// Swiss pairing systems ask here before they commit a round. What is asked is whether some way
// of pairing the later rounds exists, with the colours of each later pair left free; the way found
// is kept, so that a later round can fall back on it when the search cannot settle its own choice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "color.hpp"
#include "scheduler/swiss_round_plan.hpp"

namespace vantorelle {

enum class Completion { Possible, Impossible, Unknown };

// Partner tries one round's lookahead may spend over all its questions.
inline constexpr std::uint64_t kSwissLookaheadBudget = 1'000'000;
// The same where rounds found for an earlier round are there to fall back on.
inline constexpr std::uint64_t kSwissFallbackBudget = 100'000;

// A participant's colours so far, as far as the colour limits read them.
struct ColourRun {
  std::int32_t difference = 0;  // White games minus Black games
  std::optional<Color> last{};
  std::optional<Color> before_last{};
};

// The field as the rounds so far left it: who met whom, who may still sit a round out and, when
// tracked, everyone's colours.
class SwissField {
 public:
  // `size` participants, none met, every one free to sit out once, colours not tracked.
  explicit SwissField(std::size_t size);

  std::size_t size() const { return size_; }
  void meet(std::size_t a, std::size_t b);
  // `a` and `b` meet, `a` with `a_colour`; the colours count only once tracked.
  void play(std::size_t a, std::size_t b, Color a_colour);
  bool have_met(std::size_t a, std::size_t b) const;
  // Takes away the participant's one chance to sit out (it had the bye, or won by forfeit).
  void sit_out(std::size_t participant);
  bool may_sit_out(std::size_t participant) const;
  // From now on pairs are held to the colour limits, starting from these runs.
  void track_colours(std::vector<ColourRun> runs);
  bool tracks_colours() const { return !colours_.empty(); }
  // The same field with colours no longer tracked.
  SwissField without_colours() const;
  bool may_take(std::size_t participant, Color colour) const;

 private:
  friend class SwissLookahead;

  void take_colour(std::size_t participant, Color colour);
  void set_run(std::size_t participant, const ColourRun& run);

  std::size_t size_;
  std::size_t words_;               // 64-bit words of one row
  std::vector<std::uint64_t> met_;  // row a, bit b: a and b met (a row also holds a itself)
  std::vector<std::uint64_t> may_sit_out_;
  std::vector<ColourRun> colours_{};      // empty while colours are not tracked
  std::vector<std::uint64_t> may_white_;  // who may take White next; everyone when not tracked
  std::vector<std::uint64_t> may_black_;
};

// The colour `a` gets against `b` in the round being planned; nothing when they may not meet. An
// empty function lets every pair meet that the field allows, with either colour it allows.
using SwissPairColour = std::function<std::optional<Color>(std::size_t a, std::size_t b)>;

// Answers the questions of one round. Every partner, colour and bye candidate tried, over all
// questions, spends one unit of the budget; once it is spent, what is not yet known is Unknown.
// The answers are a function of the questions asked, in their order: a round is paired the same
// way again on resume.
class SwissLookahead {
 public:
  explicit SwissLookahead(std::uint64_t budget = kSwissLookaheadBudget)
      : budget_(budget), planning_budget_(budget) {}

  // Whether `rounds` more rounds can follow `field`.
  Completion completion(SwissField field, std::uint32_t rounds);
  // A round of `field` with `bye` sitting it out (given exactly when the field is odd) and only
  // pairs `colour_of` lets meet, with its colours, after which `rounds` - 1 more can follow: the
  // first found that the budget does not prove a dead end. The pairs of the rounds planned are
  // looked for under a second budget of the same size. Nothing when there is none, or that budget
  // runs out first.
  std::optional<SwissRoundPlan> plan_round(SwissField field, std::uint32_t rounds,
                                           std::optional<std::size_t> bye,
                                           const SwissPairColour& colour_of);
  // The rounds found to follow the field of the last question (for plan_round, to follow the
  // round planned) when its answer was Possible; nothing when the search did not reach the end
  // (a planned round whose later rounds the budget could not settle).
  const std::optional<SwissCompletionPlan>& proof() const { return proof_; }
  // Whether the budget is spent: from now on what the search does not settle by its bounds stays
  // Unknown.
  bool spent() const { return budget_ == 0; }
  // From now on each round searched tries first, for each participant, its partner (or its bye)
  // in the matching round of `plan`, counted from the first round each question searches.
  void prefer(const SwissCompletionPlan& plan);

 private:
  Completion rounds_after(SwissField& field, std::uint32_t rounds);
  Completion seat_round(SwissField& field, std::uint32_t rounds);
  Completion match_rest(SwissField& field, std::vector<std::uint64_t>& unmatched,
                        std::uint32_t rounds);
  Completion try_pair(SwissField& field, std::vector<std::uint64_t>& unmatched,
                      std::uint32_t rounds, std::size_t a, std::size_t b);
  static bool spend(std::uint64_t& budget);
  std::optional<std::pair<std::size_t, Color>> preferred(std::size_t participant) const;
  void start_question();
  void end_question(Completion result, std::size_t rounds_before);

  std::uint64_t budget_;
  std::uint64_t planning_budget_;  // for the pairs of the rounds planned, over all of them
  std::set<std::pair<std::uint64_t, std::uint64_t>> stuck_{};  // fields known to have no completion
  // While a round is planned: its count of rounds and who may meet.
  std::uint32_t planned_rounds_ = 0;
  const SwissPairColour* colour_of_ = nullptr;
  // The rounds of the question being answered, from its first to the one being paired.
  std::vector<SwissRoundPlan> path_{};
  bool reached_end_ = false;  // the search found the rounds to the end (or to the degree rule)
  std::optional<SwissCompletionPlan> proof_{};
  // [round][participant]: the partner preferred (itself for the bye), and the colour it takes.
  std::vector<std::vector<std::pair<std::size_t, Color>>> preferred_{};
  // Buffers of the search, reused rather than allocated per field: per round of the path, who is
  // still unpaired and the bye candidates as (opponents met, participant); and rounds taken off
  // the path, whose pairs keep their capacity.
  struct RoundScratch {
    std::vector<std::uint64_t> unmatched{};
    std::vector<std::pair<std::size_t, std::size_t>> bye_candidates{};
  };
  std::deque<RoundScratch> scratch_{};  // a deque, so growing it moves no buffer in use
  std::vector<SwissRoundPlan> spare_rounds_{};
};

// Whether `plan` holds from `field` for `rounds` rounds: every round seats everyone once (one
// sitting out exactly when the field is odd, and allowed to), repeats nothing, keeps tracked
// colours within the limits, and the rounds the plan leaves out follow by the degree rule.
bool completes(SwissField field, const SwissCompletionPlan& plan, std::uint32_t rounds);

// Whether a round may be taken that was `played` and left `after`, with `later_rounds` to go, and
// the rounds after it that show so. The first round of a tournament is shown by a round robin,
// any other by `lookahead`; when `must_show` is false, a round the lookahead cannot settle is
// taken unshown.
struct SwissRoundCheck {
  bool taken = false;
  std::optional<SwissCompletionPlan> proof{};
};
SwissRoundCheck check_swiss_round(SwissLookahead& lookahead, SwissField after,
                                  const SwissRoundPlan& played, std::uint32_t later_rounds,
                                  bool first_round, bool must_show);

// Partner tries a repair of carried rounds may spend.
inline constexpr std::uint64_t kSwissRepairBudget = 100'000;

// The rounds a proof of an earlier round carries, `later`, as they hold from `field` for `rounds`
// rounds; where they no longer hold (a game forfeited rather than played left its colours out),
// the same rounds with the colours of some pairs turned round, or else rounds found by a search
// that tries them first, under kSwissRepairBudget; nothing when none holds.
std::optional<SwissCompletionPlan> carried_completion(
    const SwissField& field, const std::optional<SwissCompletionPlan>& later, std::uint32_t rounds);

// The rounds of a round robin of `size` participants whose first round is `first` (every pair of
// it, with its colours, and its bye): the `later_rounds` after it. Each participant's colours
// alternate but for one repeat, and in an odd field each sits out once.
SwissCompletionPlan round_robin_completion(const SwissRoundPlan& first, std::size_t size,
                                           std::uint32_t later_rounds);

}  // namespace vantorelle
