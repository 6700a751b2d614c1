#include "events/game_events.hpp"

#include <array>
#include <limits>

namespace vantorelle {
namespace {

constexpr std::array<std::string_view, 8> kGameStartedFields = {
    "game", "round", "pair", "white", "black", "opening", "start_fen", "chess960"};
constexpr std::array<std::string_view, 10> kMovePlayedFields = {
    "game", "ply", "side", "uci", "san", "ms_used", "clock_ms", "eval", "book", "fen"};
constexpr std::array<std::string_view, 8> kGameEndedFields = {
    "game", "round", "pair", "white", "black", "result", "plies", "final_fen"};
constexpr std::array<std::string_view, 4> kEngineErrorFields = {"game", "engine", "kind", "detail"};

template <typename T>
json::Expected<T> finished(const json::RecordReader& record, T event) {
  if (auto done = record.finish(); !done) return std::unexpected(done.error());
  return event;
}

// "game", "round", "pair", "white", "black": the first fields of a game's start and of its end.
template <typename E>
void write_seating(json::Writer& w, const E& e) {
  w.key("game").unsigned_integer(e.game);
  w.key("round").unsigned_integer(e.round);
  w.key("pair").unsigned_integer(e.pair);
  w.key("white").string(e.white);
  w.key("black").string(e.black);
}

template <typename E>
void read_seating(json::RecordReader& record, E& e) {
  e.game = record.required(0, json::read_u64).value_or(0);
  e.round = record.required(1, json::read_u32).value_or(0);
  e.pair = record.required(2, json::read_u64).value_or(0);
  e.white = record.required(3, json::read_string).value_or("");
  e.black = record.required(4, json::read_string).value_or("");
}

}  // namespace

uint64_t move_clock_ms(const ClockSide& mover) {
  if (mover.time_control.is_unlimited()) return std::numeric_limits<uint64_t>::max();
  return mover.remaining_ms < 0 ? 0 : static_cast<uint64_t>(mover.remaining_ms);
}

void write_fields(json::Writer& w, const GameStarted& e) {
  write_seating(w, e);
  if (e.opening) write_json(w.key("opening"), *e.opening);
  if (e.start_fen) w.key("start_fen").string(*e.start_fen);
  if (e.chess960) w.key("chess960").boolean(true);
}

void write_fields(json::Writer& w, const MovePlayed& e) {
  w.key("game").unsigned_integer(e.game);
  w.key("ply").unsigned_integer(e.ply);
  w.key("side").string(color_name(e.side));
  w.key("uci").string(e.uci);
  w.key("san").string(e.san);
  w.key("ms_used").unsigned_integer(e.ms_used);
  w.key("clock_ms").unsigned_integer(e.clock_ms);
  if (e.eval) write_json(w.key("eval"), *e.eval);
  if (e.book) w.key("book").boolean(true);
  w.key("fen").string(e.fen);
}

void write_fields(json::Writer& w, const GameEnded& e) {
  write_seating(w, e);
  write_json(w.key("result"), e.result);
  w.key("plies").unsigned_integer(e.plies);
  w.key("final_fen").string(e.final_fen);
}

void write_fields(json::Writer& w, const EngineError& e) {
  if (e.game) w.key("game").unsigned_integer(*e.game);
  w.key("engine").string(e.engine);
  w.key("kind").string(e.kind);
  w.key("detail").string(e.detail);
}

// Each reader fills what it can and lets finish() report the first failure or missing field.

json::Expected<GameStarted> read_game_started(const json::Value& v, std::string_view expecting) {
  auto record = json::RecordReader::open(v, expecting, kGameStartedFields);
  if (!record) return std::unexpected(record.error());
  GameStarted e;
  read_seating(*record, e);
  e.opening = record->optional(5, read_opening_info);
  e.start_fen = record->optional(6, json::read_string);
  e.chess960 = record->defaulted(7, false, json::read_bool);
  return finished(*record, std::move(e));
}

json::Expected<MovePlayed> read_move_played(const json::Value& v, std::string_view expecting) {
  auto record = json::RecordReader::open(v, expecting, kMovePlayedFields);
  if (!record) return std::unexpected(record.error());
  MovePlayed e;
  e.game = record->required(0, json::read_u64).value_or(0);
  e.ply = record->required(1, json::read_u32).value_or(0);
  e.side = record->required(2, read_color).value_or(Color::White);
  e.uci = record->required(3, json::read_string).value_or("");
  e.san = record->required(4, json::read_string).value_or("");
  e.ms_used = record->required(5, json::read_u64).value_or(0);
  e.clock_ms = record->required(6, json::read_u64).value_or(0);
  e.eval = record->optional(7, read_eval_info);
  e.book = record->defaulted(8, false, json::read_bool);
  e.fen = record->required(9, json::read_string).value_or("");
  return finished(*record, std::move(e));
}

json::Expected<GameEnded> read_game_ended(const json::Value& v, std::string_view expecting) {
  auto record = json::RecordReader::open(v, expecting, kGameEndedFields);
  if (!record) return std::unexpected(record.error());
  GameEnded e;
  read_seating(*record, e);
  e.result = record->required(5, read_game_result).value_or(GameResult{});
  e.plies = record->required(6, json::read_u32).value_or(0);
  e.final_fen = record->required(7, json::read_string).value_or("");
  return finished(*record, std::move(e));
}

json::Expected<EngineError> read_engine_error(const json::Value& v, std::string_view expecting) {
  auto record = json::RecordReader::open(v, expecting, kEngineErrorFields);
  if (!record) return std::unexpected(record.error());
  EngineError e;
  e.game = record->optional(0, json::read_u64);
  e.engine = record->required(1, json::read_string).value_or("");
  e.kind = record->required(2, json::read_string).value_or("");
  e.detail = record->required(3, json::read_string).value_or("");
  return finished(*record, std::move(e));
}

}  // namespace vantorelle
