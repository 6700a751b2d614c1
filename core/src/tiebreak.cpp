/*
 * Chooses the default tie-break policy for each tournament format. Matches and knockouts share
 * places; round robins, Swiss and every other format rank level participants by an ordered list of
 * criteria.
 */
#include "tiebreak.hpp"

namespace vantorelle {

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
  // Gauntlet, pyramid and scheduled formats all end here and get the general list, which has
  // neither Koya nor Buchholz.
  return {.mode = TieBreakMode::Ordered,
          .criteria = {DirectEncounter, SonnebornBerger, Wins, BlackWins, TournamentPairingNumber}};
}

}  // namespace vantorelle
