// How a Swiss round is planned, whichever system pairs it (the legacy system, the built-in FIDE
// Dutch pairer, or the built-in pairer checking a round an outside backend proposed).
//
// The system's own round comes first. It gives way only where it would leave a later round without
// a pairing (no repeat, no second bye, tracked colours within their limits), as the lookahead of
// scheduler/swiss_lookahead.hpp finds, or where there is none: then the system's best round among
// those that leave one; else a round the lookahead plans; else the next of the rounds an earlier
// round was found to leave (a round robin's from the first round on). A forfeit winner sits out
// only where nobody else can and the tournament still finish. Where even that leaves no round,
// the colour limits give way: in the later rounds first, this round keeping them where it can,
// then in this round too. A repeat pairing or a second bye never does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "error.hpp"
#include "scheduler/swiss_lookahead.hpp"
#include "scheduler/swiss_round_plan.hpp"

namespace vantorelle {

// Who may sit out. Nobody twice; nobody who won a game by forfeit either (strict), unless the
// tournament cannot be finished that way: then a forfeit winner may, after everyone else (relaxed).
enum class SwissByeRule { Strict, Relaxed };

// Whether the search may settle on a round.
using SwissRoundFilter = std::function<bool(const SwissRoundPlan&)>;

// A pairing system as the policy asks it. Participants are indexes into the field.
class SwissRoundSystem {
 public:
  virtual ~SwissRoundSystem() = default;

  // The field the rounds so far left, who may sit out by `rule`, with colours tracked where the
  // system holds them to limits; nothing when the later rounds cannot be foreseen.
  virtual std::optional<SwissField> field(SwissByeRule rule) const = 0;
  // The round the system's own rules choose under `rule`, or why it has none.
  virtual Result<SwissRoundPlan> own_round(SwissByeRule rule) = 0;
  // The round the system's rules prefer among those `accept` lets through; nothing when none.
  virtual std::optional<SwissRoundPlan> own_round_among(SwissByeRule rule,
                                                        const SwissRoundFilter& accept) = 0;
  // Who may sit out under `rule`, in the order they are offered it; empty for an even field.
  virtual std::vector<std::size_t> bye_order(SwissByeRule rule) const = 0;
  // The colour the system's rules give `a` against `b`, nothing when they keep the two apart; an
  // empty function when the system chooses no colours of its own.
  virtual SwissPairColour rule_colours() const { return {}; }
};

// The round planned, and what is known of it.
struct SwissRoundChoice {
  SwissRoundPlan round{};
  // The rounds found to follow it to the end, for the next round to fall back on.
  std::optional<SwissCompletionPlan> later{};
  // The system's own round under the strict rule.
  bool own = false;
  // A participant who won a game by forfeit sits out.
  bool forfeit_winner_bye = false;
  // The pairs of the round that take colours beyond the limits the field tracks, where the
  // system's rules would not give them.
  std::vector<SwissPlannedPair> beyond_colour_limits{};
};

// The round `round` of `rounds`, given the rounds found to follow the round before, as the
// policy above plans it; the system's own refusal when no round is found. The same questions
// get the same answers: a round is planned the same way again on resume.
Result<SwissRoundChoice> plan_swiss_round(SwissRoundSystem& system, std::uint32_t round,
                                          std::uint32_t rounds,
                                          const std::optional<SwissCompletionPlan>& carried_in);

}  // namespace vantorelle
