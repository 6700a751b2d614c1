// GameRecord: one finished game as the game loop hands it to the runner and the record writers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "clock/time_control.hpp"
#include "color.hpp"
#include "config/enums.hpp"
#include "config/tournament_config.hpp"
#include "records/game_result.hpp"

namespace vantorelle {

// What the game worker tells the game loop about a game besides its position: the tournament's
// rules of every game, and this game's place. The loop copies it whole into the record.
struct GameSetup : GameRules {
  std::optional<OpeningInfo> opening{};
  std::uint64_t game = 0;
  std::uint64_t pair = 0;
  std::uint32_t round = 0;
  bool armageddon = false;  // the game that decides a level knockout pair: a draw is Black's win

  // The setup of game `game` of pair `pair` in round `round`, under the default rules.
  static GameSetup at(std::uint64_t game, std::uint64_t pair, std::uint32_t round) {
    GameSetup setup;
    setup.game = game;
    setup.pair = pair;
    setup.round = round;
    return setup;
  }
  friend bool operator==(const GameSetup&, const GameSetup&) = default;
};

// One played move, opening and book moves included.
struct MoveRecord {
  std::optional<EvalInfo> eval{};  // engine moves only
  std::string uci{};
  std::string san{};
  std::uint64_t ms_used = 0;   // charged to the mover's clock; 0 for opening and book moves
  std::uint64_t clock_ms = 0;  // the mover's time left after the move
  std::uint32_t ply = 0;       // moves in the game after this one
  Color side = Color::White;
  bool book = false;  // an opening move or a move from the engine's book
  friend bool operator==(const MoveRecord&, const MoveRecord&) = default;
};

struct GameRecord {
  GameSetup setup{};
  std::string white{};  // display names
  std::string black{};
  std::optional<std::string> start_fen{};       // absent for the standard initial position
  VariantKind variant = VariantKind::Standard;  // the rules played under
  GameResult result{};
  std::vector<MoveRecord> moves{};  // its length is the ply count
  std::string final_fen{};
  TimeControl white_time_control{};  // as played
  TimeControl black_time_control{};
  // Whether its game_ended reached the event log. A game the log lost (its store failed) is
  // played again on resume, so it gets no PGN or EPD record now.
  bool logged = true;
  friend bool operator==(const GameRecord&, const GameRecord&) = default;
};

}  // namespace vantorelle
