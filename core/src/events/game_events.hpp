// The four events of one game: its start, each ply, its end and an engine's failure in it.
//
// Written after the envelope with their fields in the order below; an absent optional field and
// a false flag are left out, never written as null. On reading, fields may come in any order,
// unknown ones are skipped, an optional field may be null, a flag may not.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "clock/game_clock.hpp"
#include "color.hpp"
#include "records/game_result.hpp"
#include "util/json.hpp"

namespace vantorelle {

struct GameStarted {
  uint64_t game = 0;
  uint32_t round = 0;
  uint64_t pair = 0;
  std::string white;
  std::string black;
  std::optional<OpeningInfo> opening;
  std::optional<std::string> start_fen;  // absent for the standard initial position
  bool chess960 = false;
  friend bool operator==(const GameStarted&, const GameStarted&) = default;
};

struct MovePlayed {
  uint64_t game = 0;
  uint32_t ply = 0;  // from 1, opening moves included
  Color side = Color::White;
  std::string uci;
  std::string san;
  uint64_t ms_used = 0;   // 0 for opening and book moves
  uint64_t clock_ms = 0;  // see move_clock_ms
  std::optional<EvalInfo> eval;
  bool book = false;  // an opening move of the suite or a move from the engine's book
  std::string fen;    // the position after the move
  friend bool operator==(const MovePlayed&, const MovePlayed&) = default;
};

struct GameEnded {
  uint64_t game = 0;
  uint32_t round = 0;
  uint64_t pair = 0;
  std::string white;
  std::string black;
  GameResult result;
  uint32_t plies = 0;  // opening moves included
  std::string final_fen;
  friend bool operator==(const GameEnded&, const GameEnded&) = default;
};

struct EngineError {
  std::optional<uint64_t> game;
  std::string engine;
  std::string kind;  // "crash", "stall", "protocol", "illegal-move", "start" or "restart"
  std::string detail;
  friend bool operator==(const EngineError&, const EngineError&) = default;
};

// The mover's clock as a move event shows it: the time left after the move, 0 once it ran below
// zero, and the largest u64 for a side without a time limit.
uint64_t move_clock_ms(const ClockSide& mover);

void write_fields(json::Writer& w, const GameStarted& e);
void write_fields(json::Writer& w, const MovePlayed& e);
void write_fields(json::Writer& w, const GameEnded& e);
void write_fields(json::Writer& w, const EngineError& e);

// Each reads its fields from the object of a log line; `expecting` names the kind in failures
// ("struct variant Event::GameStarted").
json::Expected<GameStarted> read_game_started(const json::Value& v, std::string_view expecting);
json::Expected<MovePlayed> read_move_played(const json::Value& v, std::string_view expecting);
json::Expected<GameEnded> read_game_ended(const json::Value& v, std::string_view expecting);
json::Expected<EngineError> read_engine_error(const json::Value& v, std::string_view expecting);

// The same in the plain form only (see json_scan.hpp): each reads the members left in the line's
// object, the envelope read; false when the scanner declines.
bool scan_fields(json::PlainScanner& s, GameStarted& e);
bool scan_fields(json::PlainScanner& s, MovePlayed& e);
bool scan_fields(json::PlainScanner& s, GameEnded& e);
bool scan_fields(json::PlainScanner& s, EngineError& e);

}  // namespace vantorelle
