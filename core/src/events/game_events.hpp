// The four events of one game: its start, each ply, its end and an engine's failure in it.
//
// Each kind's fields are its table below (see util/json_fields.hpp): written after the envelope in
// that order, an absent optional field and a false flag left out, never written as null. A game's
// rules are stored as its "chess960" flag. On
// reading, fields may come in any order, unknown ones are skipped, an optional field may be null, a
// flag may not.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "chess/variant.hpp"
#include "clock/game_clock.hpp"
#include "color.hpp"
#include "records/game_result.hpp"
#include "util/json.hpp"
#include "util/json_fields.hpp"

namespace vantorelle {

struct GameStarted {
  uint64_t game = 0;
  uint32_t round = 0;
  uint64_t pair = 0;
  std::string white;
  std::string black;
  std::optional<OpeningInfo> opening;
  std::optional<std::string> start_fen;  // absent for the standard initial position
  VariantKind variant = VariantKind::Standard;  // the rules: Standard or Chess960
  bool armageddon = false;  // a draw counts as Black's win; absent from logs of earlier versions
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
  bool armageddon = false;  // as in GameStarted
  // Of a game lost (or drawn) on time: how long the search that ran out of time lasted and the
  // CPU its engine used in it (no move records that search), and how long the game had lasted
  // then and for how long of it work of the machine waited for a CPU (platform/cpu_pressure.hpp).
  // Absent for other games, for a figure that could not be read, and in logs of earlier
  // versions.
  std::optional<uint64_t> lost_search_ms{};
  std::optional<uint64_t> lost_search_cpu_us{};
  std::optional<uint64_t> lost_game_ms{};
  std::optional<uint64_t> lost_game_cpu_wait_us{};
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

using OpeningCodec = json_fields::JsonCodec<OpeningInfo, read_opening_info, scan_opening_info>;
using EvalCodec = json_fields::JsonCodec<EvalInfo, read_eval_info, scan_eval_info>;
using ResultCodec = json_fields::JsonCodec<GameResult, read_game_result, scan_game_result>;
// The rules a game is played under, as its "chess960" flag.
using RulesFlag = json_fields::FlagCodec<VariantKind, chess960_rules, rules_from_chess960_flag>;

// "game", "round", "pair", "white", "black": the first fields of a game's start and of its end.
template <typename E>
struct SeatingRows : json_fields::Rows {
  static constexpr auto kSeating =
      std::make_tuple(field<&E::game>("game"), field<&E::round>("round"), field<&E::pair>("pair"),
                      field<&E::white>("white"), field<&E::black>("black"));
};

template <>
struct JsonFields<GameStarted> : SeatingRows<GameStarted> {
  using E = GameStarted;
  static constexpr auto kList =
      std::tuple_cat(kSeating, std::make_tuple(field<&E::opening, OpeningCodec>("opening"),
                                               field<&E::start_fen>("start_fen"),
                                               flag<&E::variant, RulesFlag>("chess960"),
                                               flag<&E::armageddon>("armageddon")));
};

template <>
struct JsonFields<MovePlayed> : json_fields::Rows {
  using E = MovePlayed;
  static constexpr auto kList = std::make_tuple(
      field<&E::game>("game"), field<&E::ply>("ply"), field<&E::side, ColorCodec>("side"),
      field<&E::uci>("uci"), field<&E::san>("san"), field<&E::ms_used>("ms_used"),
      field<&E::clock_ms>("clock_ms"), field<&E::eval, EvalCodec>("eval"), flag<&E::book>("book"),
      field<&E::fen>("fen"));
};

template <>
struct JsonFields<GameEnded> : SeatingRows<GameEnded> {
  using E = GameEnded;
  static constexpr auto kList = std::tuple_cat(
      kSeating,
      std::make_tuple(field<&E::result, ResultCodec>("result"), field<&E::plies>("plies"),
                      field<&E::final_fen>("final_fen"), flag<&E::armageddon>("armageddon"),
                      field<&E::lost_search_ms>("lost_search_ms"),
                      field<&E::lost_search_cpu_us>("lost_search_cpu_us"),
                      field<&E::lost_game_ms>("lost_game_ms"),
                      field<&E::lost_game_cpu_wait_us>("lost_game_cpu_wait_us")));
};

template <>
struct JsonFields<EngineError> : json_fields::Rows {
  using E = EngineError;
  static constexpr auto kList =
      std::make_tuple(field<&E::game>("game"), field<&E::engine>("engine"), field<&E::kind>("kind"),
                      field<&E::detail>("detail"));
};

}  // namespace vantorelle
