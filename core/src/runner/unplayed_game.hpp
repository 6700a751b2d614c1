// Games decided without play: a game of a withdrawn engine, and a game that an engine cannot
// play as its handshake showed (a CECP engine without "setboard" given a set-up position, one
// whose variants lack Chess960 given a Chess960 game). Each is announced and ended on the bus like
// a played game, with no move, so the log shows it.
//
// The side that cannot play loses by forfeit (reason operator_decision, that side at fault, the
// why in the result's detail): the game was never started, so it is neither a crash nor a fault
// of the engine, which stays running for its other games. When both sides cannot play, the game
// is a draw with nobody at fault. An engine's first game it cannot play is preceded by one
// engine_error of kind "unsupported" that says why; later ones are not told again.
#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "chess/chess_game.hpp"
#include "config/engine_profile.hpp"
#include "engine/engine.hpp"
#include "events/event_bus.hpp"
#include "records/game_record.hpp"
#include "run_control/control.hpp"
#include "scheduler/game_job.hpp"

namespace vantorelle {

// The withdrawn side loses; both withdrawn is a draw with nobody at fault (Black's win in the
// armageddon game of a knockout pair). Publishes game_started and game_ended. At least one reason
// is present.
GameRecord withdrawal_forfeit(const GameJob& job, const EngineProfile& white,
                              const EngineProfile& black,
                              const std::optional<std::string>& white_reason,
                              const std::optional<std::string>& black_reason, EventBus& bus);

// What the run has told of its engines' unplayable games; shared by its workers.
class UnplayableNotices {
 public:
  // True the first time for this engine and reason.
  bool first(const std::string& engine, const std::string& reason);

 private:
  std::mutex mutex_;
  std::set<std::pair<std::string, std::string>> told_;
};

// Why each side cannot play the game that starts from `position`, as its started engine told.
struct UnplayableReasons {
  std::optional<std::string> white;
  std::optional<std::string> black;
  bool any() const { return white || black; }
};
UnplayableReasons unplayable_reasons(const Engine& white, const Engine& black,
                                     const ChessGame& position);

// Forfeits the game of `setup`, which `reasons` says cannot be played, after the notices its
// engines are owed. Nothing is published, and nothing returned, when the run stopped or halted by
// the announcement (RunControl::announce_game).
std::optional<GameRecord> unplayable_forfeit(const GameSetup& setup, const ChessGame& position,
                                             const EngineProfile& white, const EngineProfile& black,
                                             const UnplayableReasons& reasons,
                                             UnplayableNotices& notices, RunControl& control,
                                             EventBus& bus);

}  // namespace vantorelle
