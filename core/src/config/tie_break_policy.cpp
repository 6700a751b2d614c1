#include "config/tie_break_policy.hpp"

#include <array>

#include "config/enum_reader.hpp"

namespace vantorelle {
namespace {

constexpr auto kFields = std::to_array<FieldSpec<TieBreakPolicy>>({
    field<&TieBreakPolicy::mode, read_enum<TieBreakMode>>(
        "mode", {.meaning = "\"ordered\": the criteria separate players level on points; "
                            "\"shared\": they stay level"}),
    field<&TieBreakPolicy::criteria, read_sequence<read_enum<TieBreakCriterion>>>(
        "criteria", {.meaning = "tie-break criteria, highest priority first"}),
});

constexpr RecordDescriptor<TieBreakPolicy> kDescriptor{"TieBreakPolicy", kFields};

}  // namespace

template <>
const RecordDescriptor<TieBreakPolicy>& descriptor_of<TieBreakPolicy>() {
  return kDescriptor;
}

TieBreakPolicy default_tie_break_criteria(FormatKind format) {
  using enum TieBreakCriterion;
  switch (format) {
    case FormatKind::Match:
    case FormatKind::Knockout:
      return {.mode = TieBreakMode::Shared, .criteria = {}};
    case FormatKind::RoundRobin:
    case FormatKind::DoubleRoundRobin:
      return {.mode = TieBreakMode::Ordered,
              .criteria = {DirectEncounter, SonnebornBerger, Koya, Wins, BlackWins,
                           TournamentPairingNumber}};
    case FormatKind::Swiss:
      return {.mode = TieBreakMode::Ordered,
              .criteria = {DirectEncounter, BuchholzCut1, Buchholz, SonnebornBerger, Wins,
                           BlackWins, TournamentPairingNumber}};
    case FormatKind::Gauntlet:
    case FormatKind::Pyramid:
    case FormatKind::Scheduled:
      break;
  }
  return {.mode = TieBreakMode::Ordered,
          .criteria = {DirectEncounter, SonnebornBerger, Wins, BlackWins, TournamentPairingNumber}};
}

}  // namespace vantorelle
