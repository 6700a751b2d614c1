/*
 * Reads the mode word of a `tie-breaks` table and gives each format's default tie-break policy.
 * Matches and knockouts share ties and list no criteria. Round robins rank by direct encounter,
 * Sonneborn-Berger and Koya, and Swiss adds Buchholz cut 1 and Buchholz. Every other format falls
 * through to one list that has neither Koya nor Buchholz.
 */
#include "config/tie_break_policy.hpp"

#include <fmt/format.h>

#include <array>
#include <string>
#include <variant>

#include "config/enum_reader.hpp"
#include "util/read_messages.hpp"

namespace vantorelle {
// A word that is no mode is most often a criterion written where the mode goes (`tie-breaks =
// ["buchholz"]` reads its first item as the mode), so the refusal names the criteria too.
ReadResult<TieBreakMode> read_tie_break_mode(const toml::Value& value) {
  // read_enum does the actual matching; the rest only rewrites one kind of failure.
  auto mode = read_enum<TieBreakMode>(value);
  // A null `word` means the value is not a TOML string at all.
  const auto* word = std::get_if<std::string>(&value.data);
  // A match passes through, and so does a failure on a non-string value, which keeps read_enum's
  // own type error; only an unknown string reaches the longer message below.
  if (mode || word == nullptr) return mode;
  // `{{` and `}}` are fmt's escapes for literal braces, so the message shows `{ criteria = [...]
  // }`, followed by both lists of spellings.
  return std::unexpected(read_error(
      fmt::format("unknown tie-break mode `{}`, expected {}; the criteria are written as "
                  "`tie-breaks = {{ criteria = [...] }}`, each {}",
                  *word, read_messages::expected_names(enum_spellings<TieBreakMode>()),
                  read_messages::expected_names(enum_spellings<TieBreakCriterion>())),
      value.span));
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
      // Gauntlet, Pyramid and Scheduled leave the switch and take the list after it.
      break;
  }
  return {.mode = TieBreakMode::Ordered,
          .criteria = {DirectEncounter, SonnebornBerger, Wins, BlackWins, TournamentPairingNumber}};
}

}  // namespace vantorelle
