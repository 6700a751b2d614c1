// The choice-valued keys of a tournament specification.
//
// Each enum lists its values in declaration order. A value's spelling is the one word used when a
// specification is read, when it is written back as TOML and in its JSON rendering; there are no
// aliases. Four enums also have debug names that reports print.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "chess/variant.hpp"
#include "clock/time_control.hpp"

namespace vantorelle {

enum class FormatKind {
  Match,
  RoundRobin,
  DoubleRoundRobin,
  Gauntlet,
  Pyramid,
  Swiss,
  Knockout,
  Scheduled
};
enum class TournamentMode { Engine, Human };
enum class SwissPairingSystem { ScoreSwissLegacy, FideDutch2026 };
enum class DutchPairingBackend { BbpPairings, BuiltinPreview };
// Same words as Color, but read and reported as an enum of its own.
enum class InitialColor { White, Black };
enum class Proto { Uci, Cecp, Auto };
enum class RestartMode { Auto, On, Off };
enum class ProcessPriority { Idle, BelowNormal, Normal, AboveNormal, High };
enum class AffinityMode { Off, Compact, Spread };
enum class BookFormat { Epd, Pgn, Polyglot };
enum class BookOrder { Sequential, Random };
enum class AdvancePolicy { Default, Encounter, Round, Game };
enum class ExhaustionPolicy { Wrap, Reshuffle, Stop };
enum class TieBreakMode : uint8_t { Shared, Ordered };
enum class EloModel { Logistic, Normalized };
// What `maxmoves` counts: the full-move number of the position, or the moves played since the
// game's set-up position (opening and book plies included, or the engines' own moves only); or
// the plies since the set-up position as cutechess-cli counts them, looked at only after a move
// its engine searched.
enum class MaxMovesCount { FullmoveNumber, GamePlies, EnginePlies, Cutechess };
// How colours run across a tournament in place of each encounter's own start: by the game's
// number in the tournament (the encounter's first participant White in odd-numbered games), or
// alternating between each two participants over all their games.
enum class ColorRule { GameParity, PairAlternation };
// How the `draw` rule counts its quiet moves: each side its own run after the full-move number, or
// one run of both sides' moves that a pawn move or capture starts again, as each foreign
// tournament program counts it.
enum class DrawRule { PerSide, Cutechess, Fastchess };
// How the `resign` rule counts losing moves as a foreign tournament program does: a mate score
// counts as a score beyond every bound; fastchess's two-sided rule is one run of plies of either
// side whose score is beyond the bound.
enum class ResignRule { Cutechess, Fastchess };
// What an engine's `trust` does as a foreign tournament program reads it: cutechess-cli ends a game
// on a trusted engine's mate score.
enum class TrustRule { Cutechess };
// How the results CECP engines claim on lines of their own are judged, as a foreign tournament
// program judges them.
enum class ClaimRule { Cutechess };
// Which "info" line of a search gives its evaluation: the last one, or the last whose score is
// exact (not a bound), as fastchess reads it.
enum class ScoreLine { Last, LastExact };
// Who meets whom, and in what order, as a foreign tournament program lays its formats out:
// cutechess-cli's knockout bracket and pyramid, fastchess's round robin and gauntlet.
enum class PairingRule { Cutechess, Fastchess };
// How the encounters of a round share the games: handed out side by side, or each played to its
// end before the next begins, as cutechess-cli plays a knockout at concurrency 1.
enum class EncounterOrder { SideBySide, InTurn };
// Which words of an EPD line give its counters: the fifth and sixth fields when both are numbers,
// else the `hmvc` and `fmvn` operations; or those operations alone, every word after the fourth
// field being an operation, as cutechess-cli reads a line.
enum class EpdCounters { Fields, Operations };
// Which positions the tablebases judge by their half-move clock: any, or only one at 0 (the start
// position at 0, or one reached by a capture or a pawn move), as fastchess probes.
enum class TbProbeClock { Any, Zero };
// Declaration order is also the rank used when seeding players of equal rating.
enum class PlayerTitle { Gm, Im, Wgm, Fm, Wim, Cm, Wfm, Wcm };
// A criterion's value is its position in this list and never changes (the event log stores it).
enum class TieBreakCriterion : uint8_t {
  DirectEncounter,
  BuchholzCut1,
  Buchholz,
  SonnebornBerger,
  Wins,
  BlackWins,
  Koya,
  Progressive,
  TournamentPairingNumber
};
// A human player's availability; carried by the event log, never part of a specification.
enum class PlayerStatus { Active, ZeroPointBye, HalfPointBye, FullPointBye, Withdrawn };

namespace detail {

// Whether `V` is one of its enum's enumerators: GCC and clang name an enumerator in a function's
// signature and write any other value as a cast, "(E)5".
template <auto V>
constexpr bool names_an_enumerator() {
  constexpr std::string_view kSignature = __PRETTY_FUNCTION__;
  return kSignature[kSignature.rfind("= ") + 2] != '(';
}

template <typename E, size_t... I>
constexpr size_t count_enumerators(std::index_sequence<I...> /*values*/) {
  size_t count = 0;
  bool named = true;
  ((named = named && names_an_enumerator<static_cast<E>(I)>(), count += named ? 1 : 0), ...);
  return count;
}

}  // namespace detail

// How many enumerators E has, counted from 0 up to the first value that none names (at most 64).
template <typename E>
constexpr size_t enumerator_count() {
  constexpr size_t kMost = 64;
  return detail::count_enumerators<E>(std::make_index_sequence<kMost>{});
}

// The spellings of an enum, indexed by the value. Every use checks at compile time that there is
// one spelling per enumerator.
template <typename E>
struct EnumSpellings;

template <typename E>
inline constexpr bool kSpelledWhole = EnumSpellings<E>::kNames.size() == enumerator_count<E>();

template <>
struct EnumSpellings<FormatKind> {
  static constexpr std::array<std::string_view, 8> kNames = {
      "match",   "round-robin", "double-round-robin", "gauntlet",
      "pyramid", "swiss",       "knockout",           "scheduled"};
};
template <>
struct EnumSpellings<TournamentMode> {
  static constexpr std::array<std::string_view, 2> kNames = {"engine", "human"};
};
template <>
struct EnumSpellings<SwissPairingSystem> {
  static constexpr std::array<std::string_view, 2> kNames = {"score-swiss-legacy",
                                                             "fide-dutch-2026"};
};
template <>
struct EnumSpellings<DutchPairingBackend> {
  static constexpr std::array<std::string_view, 2> kNames = {"bbp-pairings", "builtin-preview"};
};
template <>
struct EnumSpellings<InitialColor> {
  static constexpr std::array<std::string_view, 2> kNames = {"white", "black"};
};
template <>
struct EnumSpellings<VariantKind> {
  static constexpr std::array<std::string_view, 3> kNames = {"standard", "chess960", "dfrc"};
};
template <>
struct EnumSpellings<Proto> {
  static constexpr std::array<std::string_view, 3> kNames = {"uci", "cecp", "auto"};
};
template <>
struct EnumSpellings<RestartMode> {
  static constexpr std::array<std::string_view, 3> kNames = {"auto", "on", "off"};
};
template <>
struct EnumSpellings<ProcessPriority> {
  static constexpr std::array<std::string_view, 5> kNames = {"idle", "below-normal", "normal",
                                                             "above-normal", "high"};
};
template <>
struct EnumSpellings<AffinityMode> {
  static constexpr std::array<std::string_view, 3> kNames = {"off", "compact", "spread"};
};
template <>
struct EnumSpellings<BookFormat> {
  static constexpr std::array<std::string_view, 3> kNames = {"epd", "pgn", "polyglot"};
};
template <>
struct EnumSpellings<BookOrder> {
  static constexpr std::array<std::string_view, 2> kNames = {"sequential", "random"};
};
template <>
struct EnumSpellings<AdvancePolicy> {
  static constexpr std::array<std::string_view, 4> kNames = {"default", "encounter", "round",
                                                             "game"};
};
template <>
struct EnumSpellings<ExhaustionPolicy> {
  static constexpr std::array<std::string_view, 3> kNames = {"wrap", "reshuffle", "stop"};
};
template <>
struct EnumSpellings<TieBreakMode> {
  static constexpr std::array<std::string_view, 2> kNames = {"shared", "ordered"};
};
template <>
struct EnumSpellings<EloModel> {
  static constexpr std::array<std::string_view, 2> kNames = {"logistic", "normalized"};
};
template <>
struct EnumSpellings<MaxMovesCount> {
  static constexpr std::array<std::string_view, 4> kNames = {"fullmove-number", "game-plies",
                                                             "engine-plies", "cutechess"};
};
template <>
struct EnumSpellings<ColorRule> {
  static constexpr std::array<std::string_view, 2> kNames = {"game-parity", "pair-alternation"};
};
template <>
struct EnumSpellings<DrawRule> {
  static constexpr std::array<std::string_view, 3> kNames = {"per-side", "cutechess", "fastchess"};
};
template <>
struct EnumSpellings<ResignRule> {
  static constexpr std::array<std::string_view, 2> kNames = {"cutechess", "fastchess"};
};
template <>
struct EnumSpellings<TrustRule> {
  static constexpr std::array<std::string_view, 1> kNames = {"cutechess"};
};
template <>
struct EnumSpellings<ClaimRule> {
  static constexpr std::array<std::string_view, 1> kNames = {"cutechess"};
};
template <>
struct EnumSpellings<ScoreLine> {
  static constexpr std::array<std::string_view, 2> kNames = {"last", "last-exact"};
};
template <>
struct EnumSpellings<ClockStart> {
  static constexpr std::array<std::string_view, 2> kNames = {"base", "base-plus-increment"};
};
template <>
struct EnumSpellings<PairingRule> {
  static constexpr std::array<std::string_view, 2> kNames = {"cutechess", "fastchess"};
};
template <>
struct EnumSpellings<EncounterOrder> {
  static constexpr std::array<std::string_view, 2> kNames = {"side-by-side", "in-turn"};
};
template <>
struct EnumSpellings<EpdCounters> {
  static constexpr std::array<std::string_view, 2> kNames = {"fields", "operations"};
};
template <>
struct EnumSpellings<TbProbeClock> {
  static constexpr std::array<std::string_view, 2> kNames = {"any", "zero"};
};
template <>
struct EnumSpellings<PlayerTitle> {
  static constexpr std::array<std::string_view, 8> kNames = {"GM",  "IM", "WGM", "FM",
                                                             "WIM", "CM", "WFM", "WCM"};
};
template <>
struct EnumSpellings<TieBreakCriterion> {
  static constexpr std::array<std::string_view, 9> kNames = {
      "direct-encounter", "buchholz-cut1", "buchholz",    "sonneborn-berger",         "wins",
      "black-wins",       "koya",          "progressive", "tournament-pairing-number"};
};
template <>
struct EnumSpellings<PlayerStatus> {
  static constexpr std::array<std::string_view, 5> kNames = {
      "active", "zero-point-bye", "half-point-bye", "full-point-bye", "withdrawn"};
};

template <typename E>
constexpr std::span<const std::string_view> enum_spellings() {
  static_assert(kSpelledWhole<E>, "an enumerator without a spelling, or a spelling too many");
  return EnumSpellings<E>::kNames;
}

template <typename E>
constexpr std::string_view spelling(E value) {
  static_assert(kSpelledWhole<E>, "an enumerator without a spelling, or a spelling too many");
  return EnumSpellings<E>::kNames[static_cast<size_t>(value)];
}

// The position of `text` among `spellings` (exact, case-sensitive), or the unknown-variant message.
std::expected<size_t, std::string> spelling_index(std::string_view text,
                                                  std::span<const std::string_view> spellings);

template <typename E>
std::expected<E, std::string> enum_from_spelling(std::string_view text) {
  auto index = spelling_index(text, enum_spellings<E>());
  if (!index) return std::unexpected(std::move(index).error());
  return static_cast<E>(*index);
}

// The event log reads criteria from their spellings.
inline std::expected<TieBreakCriterion, std::string> tie_break_criterion_from_str(
    std::string_view text) {
  return enum_from_spelling<TieBreakCriterion>(text);
}

std::string_view debug_name(VariantKind value);
std::string_view debug_name(BookOrder value);
std::string_view debug_name(AffinityMode value);
std::string_view debug_name(ProcessPriority value);

}  // namespace vantorelle
