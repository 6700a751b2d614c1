#include "events/game_events.hpp"

#include <array>
#include <limits>

#include "events/kind_fields.hpp"

namespace vantorelle {
namespace {

using event_fields::read_record;

constexpr std::array<std::string_view, 8> kGameStartedFields = {
    "game", "round", "pair", "white", "black", "opening", "start_fen", "chess960"};
constexpr std::array<std::string_view, 10> kMovePlayedFields = {
    "game", "ply", "side", "uci", "san", "ms_used", "clock_ms", "eval", "book", "fen"};
constexpr std::array<std::string_view, 8> kGameEndedFields = {
    "game", "round", "pair", "white", "black", "result", "plies", "final_fen"};
constexpr std::array<std::string_view, 4> kEngineErrorFields = {"game", "engine", "kind", "detail"};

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

// The seating fields when `field` is one of them; whether it was.
template <typename E>
bool scan_seating(json::PlainScanner& s, size_t field, E& e) {
  switch (field) {
    case 0:
      e.game = s.u64();
      return true;
    case 1:
      e.round = s.u32();
      return true;
    case 2:
      e.pair = s.u64();
      return true;
    case 3:
      e.white = s.string();
      return true;
    case 4:
      e.black = s.string();
      return true;
    default:
      return false;
  }
}

constexpr uint32_t kSeatingFields = 0b11111;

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

json::Expected<GameStarted> read_game_started(const json::Value& v, std::string_view expecting) {
  auto fill = [](json::RecordReader& r, GameStarted& e) {
    read_seating(r, e);
    e.opening = r.optional(5, read_opening_info);
    e.start_fen = r.optional(6, json::read_string);
    e.chess960 = r.defaulted(7, false, json::read_bool);
  };
  return read_record<GameStarted>(v, expecting, kGameStartedFields, fill);
}

json::Expected<MovePlayed> read_move_played(const json::Value& v, std::string_view expecting) {
  auto fill = [](json::RecordReader& r, MovePlayed& e) {
    e.game = r.required(0, json::read_u64).value_or(0);
    e.ply = r.required(1, json::read_u32).value_or(0);
    e.side = r.required(2, read_color).value_or(Color::White);
    e.uci = r.required(3, json::read_string).value_or("");
    e.san = r.required(4, json::read_string).value_or("");
    e.ms_used = r.required(5, json::read_u64).value_or(0);
    e.clock_ms = r.required(6, json::read_u64).value_or(0);
    e.eval = r.optional(7, read_eval_info);
    e.book = r.defaulted(8, false, json::read_bool);
    e.fen = r.required(9, json::read_string).value_or("");
  };
  return read_record<MovePlayed>(v, expecting, kMovePlayedFields, fill);
}

json::Expected<GameEnded> read_game_ended(const json::Value& v, std::string_view expecting) {
  auto fill = [](json::RecordReader& r, GameEnded& e) {
    read_seating(r, e);
    e.result = r.required(5, read_game_result).value_or(GameResult{});
    e.plies = r.required(6, json::read_u32).value_or(0);
    e.final_fen = r.required(7, json::read_string).value_or("");
  };
  return read_record<GameEnded>(v, expecting, kGameEndedFields, fill);
}

json::Expected<EngineError> read_engine_error(const json::Value& v, std::string_view expecting) {
  auto fill = [](json::RecordReader& r, EngineError& e) {
    e.game = r.optional(0, json::read_u64);
    e.engine = r.required(1, json::read_string).value_or("");
    e.kind = r.required(2, json::read_string).value_or("");
    e.detail = r.required(3, json::read_string).value_or("");
  };
  return read_record<EngineError>(v, expecting, kEngineErrorFields, fill);
}

bool scan_fields(json::PlainScanner& s, GameStarted& e) {
  return s.members(kGameStartedFields, kSeatingFields, [&](size_t field) {
    if (scan_seating(s, field, e)) return;
    if (field == 5) {
      s.nullable(e.opening, [&] { return scan_opening_info(s); });
    } else if (field == 6) {
      s.nullable(e.start_fen, [&] { return std::string(s.string()); });
    } else {
      e.chess960 = s.boolean();
    }
  });
}

bool scan_fields(json::PlainScanner& s, MovePlayed& e) {
  return s.members(kMovePlayedFields, 0b1001111111, [&](size_t field) {
    switch (field) {
      case 0:
        e.game = s.u64();
        break;
      case 1:
        e.ply = s.u32();
        break;
      case 2:
        e.side = scan_color(s).value_or(Color::White);
        break;
      case 3:
        e.uci = s.string();
        break;
      case 4:
        e.san = s.string();
        break;
      case 5:
        e.ms_used = s.u64();
        break;
      case 6:
        e.clock_ms = s.u64();
        break;
      case 7:
        s.nullable(e.eval, [&] { return scan_eval_info(s); });
        break;
      case 8:
        e.book = s.boolean();
        break;
      default:
        e.fen = s.string();
    }
  });
}

bool scan_fields(json::PlainScanner& s, GameEnded& e) {
  return s.members(kGameEndedFields, 0xff, [&](size_t field) {
    if (scan_seating(s, field, e)) return;
    if (field == 5) {
      e.result = scan_game_result(s).value_or(GameResult{});
    } else if (field == 6) {
      e.plies = s.u32();
    } else {
      e.final_fen = s.string();
    }
  });
}

bool scan_fields(json::PlainScanner& s, EngineError& e) {
  return s.members(kEngineErrorFields, 0b1110, [&](size_t field) {
    switch (field) {
      case 0:
        s.nullable(e.game, [&] { return s.u64(); });
        break;
      case 1:
        e.engine = s.string();
        break;
      case 2:
        e.kind = s.string();
        break;
      default:
        e.detail = s.string();
    }
  });
}
}  // namespace vantorelle
