/*
 * Checks the `[tie-breaks]` policy, or the format's default when the table is absent, against
 * three rules in order. Shared mode lists no criteria, no criterion repeats, and Buchholz is kept
 * out of round-robin formats while Koya is kept to them. check_tie_breaks places the result under
 * the key together with a remedy.
 */
#include "config/tie_break_check.hpp"

#include <algorithm>
#include <bitset>

#include "config/tie_break_policy.hpp"

namespace vantorelle {
namespace {

std::unexpected<CoreError> tie_break_error(std::string_view problem) {
  return std::unexpected(CoreError::config(std::string("tie-breaks: ") + std::string(problem)));
}

bool lists(const TieBreakPolicy& policy, TieBreakCriterion criterion) {
  return std::ranges::find(policy.criteria, criterion) != policy.criteria.end();
}

}  // namespace

Result<void> validate_tie_breaks(const TournamentConfig& spec) {
  TieBreakPolicy policy = spec.tie_breaks.value_or(default_tie_break_criteria(spec.format));
  if (policy.mode == TieBreakMode::Shared && !policy.criteria.empty()) {
    return tie_break_error("shared mode cannot list ordering criteria");
  }
  // Bits are indexed by the enumerator's value, so [Buchholz, Koya, Buchholz] fails at the third
  // entry.
  std::bitset<enum_spellings<TieBreakCriterion>().size()> seen;
  for (TieBreakCriterion criterion : policy.criteria) {
    auto index = static_cast<size_t>(criterion);
    if (seen.test(index)) return tie_break_error("each criterion may appear only once");
    seen.set(index);
  }
  // Every other format counts as non-round-robin, so it may list Buchholz but not Koya.
  bool round_robin =
      spec.format == FormatKind::RoundRobin || spec.format == FormatKind::DoubleRoundRobin;
  if (round_robin) {
    if (lists(policy, TieBreakCriterion::BuchholzCut1) ||
        lists(policy, TieBreakCriterion::Buchholz)) {
      return tie_break_error("Buchholz must not be used for round-robin formats");
    }
  } else if (lists(policy, TieBreakCriterion::Koya)) {
    return tie_break_error("Koya is only valid for round-robin formats");
  }
  return {};
}

Keyed<void> check_tie_breaks(const TournamentConfig& spec) {
  return under_key("tie-breaks", validate_tie_breaks(spec),
                   "Write the `[tie-breaks]` the message asks for, or leave the table out for the "
                   "format's own order.");
}

}  // namespace vantorelle
