/*
 * Decides a withdrawn engine's game without play. forfeit_result scores it from the two sides'
 * reasons. withdrawal_forfeit fills a record that starts and ends at the standard start position,
 * publishes game_started and then a confirmed game_ended, and returns the record.
 */
#include "runner/withdrawal_forfeit.hpp"

#include <fmt/format.h>

#include "chess/chess_game.hpp"

namespace vantorelle {
namespace {

// Both reasons give a draw with no side at fault and the reasons joined by "; ". One reason makes
// that side lose and be at fault.
GameResult forfeit_result(const std::optional<std::string>& white_reason,
                          const std::optional<std::string>& black_reason) {
  GameResult result;
  result.reason = Termination::OperatorDecision;
  if (white_reason && black_reason) {
    result.outcome = GameOutcome::Draw;
    result.detail = fmt::format("{}; {}", *white_reason, *black_reason);
  } else if (white_reason) {
    result.outcome = GameOutcome::BlackWins;
    result.loser_at_fault = Color::White;
    result.detail = *white_reason;
  } else {
    // Reached when only Black has a reason; callers pass at least one.
    result.outcome = GameOutcome::WhiteWins;
    result.loser_at_fault = Color::Black;
    result.detail = black_reason;
  }
  return result;
}

}  // namespace

GameRecord withdrawal_forfeit(const GameJob& job, const EngineProfile& white,
                              const EngineProfile& black,
                              const std::optional<std::string>& white_reason,
                              const std::optional<std::string>& black_reason, EventBus& bus) {
  GameRecord record;
  record.setup = GameSetup{.game = job.game, .pair = job.pair, .round = job.round};
  record.white = white.name;
  record.black = black.name;
  record.result = forfeit_result(white_reason, black_reason);
  // No move is played, so the final FEN is the standard start position.
  record.final_fen = position_fen(game_from_startpos());
  record.white_time_control = white.tc;
  record.black_time_control = black.tc;
  bus.emit_event(GameStarted{job.game, job.round, job.pair, record.white, record.black,
                             std::nullopt, std::nullopt, false});
  // logged keeps the bus's confirmation of game_ended, which reports 0 moves.
  record.logged =
      bus.emit_confirmed_event(GameEnded{job.game, job.round, job.pair, record.white, record.black,
                                         record.result, 0, record.final_fen});
  return record;
}

}  // namespace vantorelle
