// play_game: one whole game between two started engines, from the worker's set-up position to
// its GameRecord.
//
// The game is announced (game_started), its opening moves are replayed as book moves, and then
// each ply ends the game on a decided position, a tablebase verdict or the move limit, or plays
// a move from the mover's book or its engine's search, charged to the mover's clock. Engine
// faults (crash, stall, protocol, illegal move), resignations, flag falls, draw offers and the
// draw and resign rules end the game with a result; every played move is published
// (move_played) and recorded, and the end is published (game_ended) after both engines were
// stopped. The only error returned is a failed new_game, before anything is published.
//
// With a run control, the operator's request for the game is looked at before every ply: a
// decision ends the game with its outcome (and is used up), a void request ends it voided: such
// a game is played again, so it publishes no game_ended and its request stays pending.
#pragma once

#include <optional>

#include "chess/chess_game.hpp"
#include "config/engine_profile.hpp"
#include "engine/engine.hpp"
#include "error.hpp"
#include "events/event_bus.hpp"
#include "openings/polyglot.hpp"
#include "records/game_record.hpp"
#include "run_control/control.hpp"
#include "tablebase/tablebase.hpp"

namespace vantorelle {

// One side of a game: its profile (time control already scaled), its started engine and its
// Polyglot book, if any. The loop uses the engine exclusively for the whole game.
struct GamePlayer {
  const EngineProfile& profile;
  Engine& engine;
  const PolyglotBook* book = nullptr;
};

// `game` holds the start position and the opening's moves (the position is after them). Nothing
// when, once both engines are ready, the control says the run stopped or halted: the game is
// announced under the control's start lock (see RunControl::announce_game), and nothing was
// published then. Without a control the game always begins.
Result<std::optional<GameRecord>> play_game(const GameSetup& setup, ChessGame game,
                                            const GamePlayer& white, const GamePlayer& black,
                                            const TablebaseHandle* tablebase, RunControl* control,
                                            EventBus& bus);

}  // namespace vantorelle
