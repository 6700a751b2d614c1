// Whether the rounds left in a Swiss can still be paired, whatever their results.
//
// Every round pairs the field with no two participants meeting twice; an odd field sits one
// participant out, and a participant sits out at most once. Where colours are tracked (FIDE Dutch,
// one game per pair), a participant also never reaches three more games with one colour than with
// the other, nor three games in a row with one colour. A round that is sound on its own can leave
// the later rounds without any pairing (five engines over five rounds is a round robin: a round
// that pairs two of the last bye candidates with others than each other can strand them). Both
// Swiss pairing systems ask here before they commit a round. What is asked is whether some way
// of pairing the later rounds exists, with the colours of each later pair left free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "color.hpp"

namespace vantorelle {

enum class Completion { Possible, Impossible, Unknown };

// Partner tries one round's lookahead may spend over all its questions.
inline constexpr std::uint64_t kSwissLookaheadBudget = 1'000'000;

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

// A pair of a planned round, and the colour its first participant gets where colours count.
struct SwissPlannedPair {
  std::size_t first = 0;
  std::size_t second = 0;
  Color first_colour = Color::White;
};

// A round: who sits it out, if anyone, and the pairs.
struct SwissRoundPlan {
  std::optional<std::size_t> bye{};
  std::vector<SwissPlannedPair> pairs{};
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

 private:
  Completion rounds_after(SwissField& field, std::uint32_t rounds);
  Completion seat_round(SwissField& field, std::uint32_t rounds);
  Completion match_rest(SwissField& field, std::vector<std::uint64_t>& unmatched,
                        std::uint32_t rounds);
  Completion try_pair(SwissField& field, std::vector<std::uint64_t>& unmatched,
                      std::uint32_t rounds, std::size_t a, std::size_t b);
  static bool spend(std::uint64_t& budget);

  std::uint64_t budget_;
  std::uint64_t planning_budget_;  // for the pairs of the rounds planned, over all of them
  std::set<std::pair<std::uint64_t, std::uint64_t>> stuck_{};  // fields known to have no completion
  // While a round is planned: its count of rounds, the pairs chosen so far and who may meet.
  std::uint32_t planned_rounds_ = 0;
  SwissRoundPlan planned_{};
  const SwissPairColour* colour_of_ = nullptr;
};

}  // namespace vantorelle
