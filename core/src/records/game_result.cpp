#include "records/game_result.hpp"

#include <fmt/format.h>

#include <array>

#include "util/json_scan.hpp"

namespace vantorelle {
namespace {

constexpr std::array<std::string_view, 4> kOutcomeNames = {"white_wins", "black_wins", "draw",
                                                           "unterminated"};

constexpr std::array<std::string_view, 4> kPgnResults = {"1-0", "0-1", "1/2-1/2", "*"};

constexpr std::array<std::string_view, 22> kTerminationNames = {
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
};

// "{}" stands for a side's name.
constexpr std::array<std::string_view, 22> kTerminationTexts = {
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
};

constexpr std::array<std::string_view, 4> kResultFields = {"outcome", "reason", "loser_at_fault",
                                                           "detail"};
constexpr std::array<std::string_view, 7> kEvalFields = {"score_cp", "mate",    "depth", "seldepth",
                                                         "nodes",    "time_ms", "pv"};
constexpr std::array<std::string_view, 4> kOpeningFields = {"index", "source", "fen", "san_line"};

template <typename Enum, size_t N>
json::Expected<Enum> read_enum(const json::Value& v, std::string_view expecting,
                               const std::array<std::string_view, N>& names) {
  auto index = json::read_variant(v, expecting, names);
  if (!index) return std::unexpected(index.error());
  return static_cast<Enum>(*index);
}

std::string_view side_name(std::optional<Color> side) {
  if (!side) return "?";
  return *side == Color::White ? "White" : "Black";
}

template <typename T>
void write_optional(json::Writer& w, std::string_view key, const std::optional<T>& value) {
  if (!value) return;
  w.key(key);
  if constexpr (std::is_same_v<T, std::string>) {
    w.string(*value);
  } else if constexpr (std::is_signed_v<T>) {
    w.integer(*value);
  } else {
    w.unsigned_integer(*value);
  }
}

}  // namespace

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
  if (text.find("{}") == std::string_view::npos) return std::string(text);
  // A mate names the winner, the side other than the one given.
  if (reason == Termination::Checkmate && side) side = opposite(*side);
  return fmt::format(fmt::runtime(text), side_name(side));
}

std::optional<Color> termination_side(const GameResult& result) {
  if (result.loser_at_fault) return result.loser_at_fault;
  if (result.outcome == GameOutcome::WhiteWins) return Color::Black;
  if (result.outcome == GameOutcome::BlackWins) return Color::White;
  return std::nullopt;
}

void write_json(json::Writer& w, const GameResult& result) {
  w.begin_object();
  w.key("outcome").string(game_outcome_name(result.outcome));
  w.key("reason").string(termination_name(result.reason));
  w.key("loser_at_fault");
  if (result.loser_at_fault) {
    w.string(color_name(*result.loser_at_fault));
  } else {
    w.null_value();
  }
  w.key("detail");
  if (result.detail) {
    w.string(*result.detail);
  } else {
    w.null_value();
  }
  w.end_object();
}

void write_json(json::Writer& w, const EvalInfo& eval) {
  w.begin_object();
  write_optional(w, "score_cp", eval.score_cp);
  write_optional(w, "mate", eval.mate);
  write_optional(w, "depth", eval.depth);
  write_optional(w, "seldepth", eval.seldepth);
  write_optional(w, "nodes", eval.nodes);
  write_optional(w, "time_ms", eval.time_ms);
  write_optional(w, "pv", eval.pv);
  w.end_object();
}

void write_json(json::Writer& w, const OpeningInfo& opening) {
  w.begin_object();
  w.key("index").unsigned_integer(opening.index);
  w.key("source").string(opening.source);
  write_optional(w, "fen", opening.fen);
  write_optional(w, "san_line", opening.san_line);
  w.end_object();
}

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
  auto record = json::RecordReader::open(v, "struct GameResult", kResultFields);
  if (!record) return std::unexpected(record.error());
  auto outcome = record->required(0, read_game_outcome);
  auto reason = record->required(1, read_termination);
  GameResult result;
  result.loser_at_fault = record->optional(2, read_color);
  result.detail = record->optional(3, json::read_string);
  if (auto done = record->finish(); !done) return std::unexpected(done.error());
  result.outcome = *outcome;
  result.reason = *reason;
  return result;
}

json::Expected<EvalInfo> read_eval_info(const json::Value& v) {
  auto record = json::RecordReader::open(v, "struct EvalInfo", kEvalFields);
  if (!record) return std::unexpected(record.error());
  EvalInfo eval;
  eval.score_cp = record->optional(0, json::read_i32);
  eval.mate = record->optional(1, json::read_i32);
  eval.depth = record->optional(2, json::read_u32);
  eval.seldepth = record->optional(3, json::read_u32);
  eval.nodes = record->optional(4, json::read_u64);
  eval.time_ms = record->optional(5, json::read_u64);
  eval.pv = record->optional(6, json::read_string);
  if (auto done = record->finish(); !done) return std::unexpected(done.error());
  return eval;
}

json::Expected<OpeningInfo> read_opening_info(const json::Value& v) {
  auto record = json::RecordReader::open(v, "struct OpeningInfo", kOpeningFields);
  if (!record) return std::unexpected(record.error());
  auto index = record->required(0, json::read_u64);
  auto source = record->required(1, json::read_string);
  OpeningInfo opening;
  opening.fen = record->optional(2, json::read_string);
  opening.san_line = record->optional(3, json::read_string);
  if (auto done = record->finish(); !done) return std::unexpected(done.error());
  opening.index = *index;
  opening.source = std::move(*source);
  return opening;
}

std::optional<Color> scan_color(json::PlainScanner& s) {
  size_t index = s.name_of(kColorNames);
  if (!s.ok()) return std::nullopt;
  return static_cast<Color>(index);
}

std::optional<GameResult> scan_game_result(json::PlainScanner& s) {
  GameResult result;
  s.begin_object();
  bool read = s.members(kResultFields, 0b0011, [&](size_t field) {
    switch (field) {
      case 0:
        result.outcome = static_cast<GameOutcome>(s.name_of(kOutcomeNames));
        break;
      case 1:
        result.reason = static_cast<Termination>(s.name_of(kTerminationNames));
        break;
      case 2:
        s.nullable(result.loser_at_fault, [&] { return scan_color(s); });
        break;
      default:
        s.nullable(result.detail, [&] { return std::string(s.string()); });
    }
  });
  if (!read) return std::nullopt;
  return result;
}

std::optional<EvalInfo> scan_eval_info(json::PlainScanner& s) {
  EvalInfo eval;
  s.begin_object();
  bool read = s.members(kEvalFields, 0, [&](size_t field) {
    switch (field) {
      case 0:
        s.nullable(eval.score_cp, [&] { return s.i32(); });
        break;
      case 1:
        s.nullable(eval.mate, [&] { return s.i32(); });
        break;
      case 2:
        s.nullable(eval.depth, [&] { return s.u32(); });
        break;
      case 3:
        s.nullable(eval.seldepth, [&] { return s.u32(); });
        break;
      case 4:
        s.nullable(eval.nodes, [&] { return s.u64(); });
        break;
      case 5:
        s.nullable(eval.time_ms, [&] { return s.u64(); });
        break;
      default:
        s.nullable(eval.pv, [&] { return std::string(s.string()); });
    }
  });
  if (!read) return std::nullopt;
  return eval;
}

std::optional<OpeningInfo> scan_opening_info(json::PlainScanner& s) {
  OpeningInfo opening;
  s.begin_object();
  bool read = s.members(kOpeningFields, 0b0011, [&](size_t field) {
    switch (field) {
      case 0:
        opening.index = s.u64();
        break;
      case 1:
        opening.source = s.string();
        break;
      case 2:
        s.nullable(opening.fen, [&] { return std::string(s.string()); });
        break;
      default:
        s.nullable(opening.san_line, [&] { return std::string(s.string()); });
    }
  });
  if (!read) return std::nullopt;
  return opening;
}

}  // namespace vantorelle
