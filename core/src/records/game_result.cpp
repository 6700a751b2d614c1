/*
 * Maps GameOutcome and Termination to stored names, PGN tokens and display texts through parallel
 * tables indexed by the enumerator's value. It declares the field lists from which GameResult,
 * EvalInfo and OpeningInfo are written, read and scanned as JSON. Small helpers derive, from a
 * result and its ply count, the side a text names, the notes the records append and whether the
 * record files take a game. The tables must follow the enums' order, because lookups index them by
 * value and reading casts a matched position back to the enum.
 */
#include "records/game_result.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "config/enums.hpp"
#include "util/json_scan.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

// These names are stored in JSON and read back by position, so reordering changes which outcome an
// existing log's name stands for.
constexpr auto kOutcomeNames =
    std::to_array<std::string_view>({"white_wins", "black_wins", "draw", "unterminated"});

constexpr auto kPgnResults = std::to_array<std::string_view>({"1-0", "0-1", "1/2-1/2", "*"});

// Same rule as the outcome names: the position of a name is the enumerator it reads back as.
constexpr auto kTerminationNames = std::to_array<std::string_view>({
    "checkmate",
    "stalemate",
    "repetition",
    "fifty_move_rule",
    "seventy_five_move_rule",
    "fivefold_repetition",
    "insufficient_material",
    "draw_agreement",
    "draw_adjudication",
    "resign_adjudication",
    "resignation",
    "tb_adjudication",
    "max_moves",
    "time_forfeit",
    "time_forfeit_draw",
    "illegal_move",
    "protocol_violation",
    "engine_crash",
    "engine_stall",
    "operator_decision",
    "voided",
    "unterminated",
});

// "{}" stands for a side's name.
constexpr auto kTerminationTexts = std::to_array<std::string_view>({
    "{} mates",
    "Stalemate",
    "Draw by 3-fold repetition",
    "Draw by fifty moves rule",
    "Draw by 75 moves rule",
    "Draw by 5-fold repetition",
    "Draw by insufficient mating material",
    "Draw by agreement",
    "Draw by adjudication",
    "{} resigns by adjudication",
    "{} resigns",
    "Adjudicated by tablebase",
    "Draw by maximum game length",
    "{} loses on time",
    "Draw: {} flagged, opponent cannot mate",
    "{} made an illegal move",
    "{} violated the protocol",
    "{}'s connection terminates",
    "{}'s connection stalls",
    "Adjudicated by operator",
    "Voided by operator",
    "Unterminated",
});

// These checks cover only the counts; the order must still be kept by hand.
static_assert(kOutcomeNames.size() == enumerator_count<GameOutcome>() &&
                  kPgnResults.size() == enumerator_count<GameOutcome>(),
              "one name and one PGN result per outcome, in the enum's order");
static_assert(kTerminationNames.size() == enumerator_count<Termination>() &&
                  kTerminationTexts.size() == enumerator_count<Termination>(),
              "one name and one text per termination, in the enum's order");

// The matched index is cast straight to Enum, which holds only while `names` is in the enum's
// order.
template <typename Enum, size_t N>
json::Expected<Enum> read_enum(const json::Value& v, std::string_view expecting,
                               const std::array<std::string_view, N>& names) {
  auto index = json::read_variant(v, expecting, names);
  if (!index) return std::unexpected(index.error());
  return static_cast<Enum>(*index);
}

std::string_view side_name(std::optional<Color> side) {
  // "?" stands in when no side is known, as for a draw with no side at fault.
  if (!side) return "?";
  return *side == Color::White ? "White" : "Black";
}

}  // namespace

using OutcomeCodec = json_fields::NameCodec<GameOutcome, kOutcomeNames, read_game_outcome>;
using TerminationCodec = json_fields::NameCodec<Termination, kTerminationNames, read_termination>;

template <>
struct JsonFields<GameResult> : json_fields::Rows {
  using R = GameResult;
  // An absent loser_at_fault or detail is written as null rather than left out.
  static constexpr auto kList = std::make_tuple(
      field<&R::outcome, OutcomeCodec>("outcome"), field<&R::reason, TerminationCodec>("reason"),
      null_when_empty<&R::loser_at_fault, ColorCodec>("loser_at_fault"),
      null_when_empty<&R::detail>("detail"));
};

template <>
struct JsonFields<EvalInfo> : json_fields::Rows {
  using E = EvalInfo;
  static constexpr auto kList = std::make_tuple(
      field<&E::score_cp>("score_cp"), field<&E::mate>("mate"), field<&E::depth>("depth"),
      field<&E::seldepth>("seldepth"), field<&E::nodes>("nodes"), field<&E::time_ms>("time_ms"),
      field<&E::pv>("pv"), field<&E::cpu_us>("cpu_us"));
};

template <>
struct JsonFields<OpeningInfo> : json_fields::Rows {
  using O = OpeningInfo;
  static constexpr auto kList =
      std::make_tuple(field<&O::index>("index"), field<&O::source>("source"), field<&O::fen>("fen"),
                      field<&O::san_line>("san_line"));
};

// Indexed without a bounds check: `outcome` must be one of the listed enumerators.
std::string_view game_outcome_name(GameOutcome outcome) {
  return kOutcomeNames[static_cast<size_t>(outcome)];
}

std::string_view termination_name(Termination reason) {
  return kTerminationNames[static_cast<size_t>(reason)];
}

std::string_view pgn_result(GameOutcome outcome) {
  return kPgnResults[static_cast<size_t>(outcome)];
}

std::string termination_text(Termination reason, std::optional<Color> side) {
  std::string_view text = kTerminationTexts[static_cast<size_t>(reason)];
  // Texts without a placeholder ignore `side`.
  if (text.find("{}") == std::string_view::npos) return std::string(text);
  // A mate names the winner, the side other than the one given.
  if (reason == Termination::Checkmate && side) side = opposite(*side);
  // runtime is needed because the format string comes from a table, not a literal.
  return fmt::format(fmt::runtime(text), side_name(side));
}

std::optional<Color> termination_side(const GameResult& result) {
  // The side at fault wins even on draws, so a time-forfeit draw names the side that flagged.
  if (result.loser_at_fault) return result.loser_at_fault;
  if (result.outcome == GameOutcome::WhiteWins) return Color::Black;
  if (result.outcome == GameOutcome::BlackWins) return Color::White;
  // A draw with no side at fault names no side, which prints "?" in a text that needs one.
  return std::nullopt;
}

bool decided_without_play(const GameResult& result, uint64_t plies) {
  return plies == 0 && result.reason == Termination::OperatorDecision;
}

uint32_t opening_ply_count(const std::optional<OpeningInfo>& opening) {
  // Plies are counted by spaces in the trimmed line: "e4 e5 Nf3" has 2 spaces, so 3 plies.
  if (!opening || !opening->san_line) return 0;
  const std::string_view line = trim_white_space(*opening->san_line);
  if (line.empty()) return 0;
  return static_cast<uint32_t>(std::ranges::count(line, ' ') + 1);
}

bool ended_within_opening(const GameResult& result, uint64_t plies, uint32_t opening_plies) {
  // The move limit was reached before the game left its opening.
  return result.reason == Termination::MaxMoves && plies <= opening_plies;
}

bool record_files_take_result(const GameResult& result, bool crash_losses_kept) {
  // Engine-crash results stay out of the record files unless crash losses are kept.
  return crash_losses_kept || result.reason != Termination::EngineCrash;
}

std::string not_played_note(const GameResult& result, uint64_t plies) {
  // Only an operator decision before any ply that carries a detail gets the note.
  if (!decided_without_play(result, plies) || !result.detail) return {};
  return fmt::format(", not played: {}", *result.detail);
}

std::string armageddon_note(GameOutcome outcome, bool armageddon) {
  if (!armageddon) return {};
  // Only a drawn armageddon game spells out how the draw is scored.
  if (outcome == GameOutcome::Draw) return ", armageddon: the draw counts as a win for Black";
  return ", armageddon";
}

void write_json(json::Writer& w, const GameResult& result) {
  json_fields::write_object(w, result);
}

void write_json(json::Writer& w, const EvalInfo& eval) {
  json_fields::write_object(w, eval);
}

void write_json(json::Writer& w, const OpeningInfo& opening) {
  json_fields::write_object(w, opening);
}

// Colors use the names table kColorNames rather than one in this file.
json::Expected<Color> read_color(const json::Value& v) {
  return read_enum<Color>(v, "enum Color", kColorNames);
}

json::Expected<GameOutcome> read_game_outcome(const json::Value& v) {
  return read_enum<GameOutcome>(v, "enum GameOutcome", kOutcomeNames);
}

json::Expected<Termination> read_termination(const json::Value& v) {
  return read_enum<Termination>(v, "enum Termination", kTerminationNames);
}

json::Expected<GameResult> read_game_result(const json::Value& v) {
  return json_fields::read<GameResult>(v, "struct GameResult");
}

json::Expected<EvalInfo> read_eval_info(const json::Value& v) {
  return json_fields::read<EvalInfo>(v, "struct EvalInfo");
}

json::Expected<OpeningInfo> read_opening_info(const json::Value& v) {
  return json_fields::read<OpeningInfo>(v, "struct OpeningInfo");
}

std::optional<GameResult> scan_game_result(json::PlainScanner& s) {
  return json_fields::scan_object<GameResult>(s);
}

std::optional<EvalInfo> scan_eval_info(json::PlainScanner& s) {
  return json_fields::scan_object<EvalInfo>(s);
}

std::optional<OpeningInfo> scan_opening_info(json::PlainScanner& s) {
  return json_fields::scan_object<OpeningInfo>(s);
}

}  // namespace vantorelle
