#include "execution/resume_replay.hpp"

#include <type_traits>
#include <utility>

#include "log/operator_withdrawal.hpp"

namespace vantorelle {

void LogReplay::take(const LoggedEvent& record) {
  ++records_;
  // Whatever follows the end, the tournament is over.
  if (finished_) return;
  const Event& event = record.event;
  replayed_.state.console.count(event);
  if (const auto* start = std::get_if<TournamentStarted>(&event)) {
    started_ = true;
    replayed_.participants = start->participants;
    replayed_.state.seed = start->seed;
  } else if (const auto* ended = std::get_if<GameEnded>(&event)) {
    if (ended->result.reason == Termination::Voided) return;
    replayed_.state.finished.insert_or_assign(
        ended->game, LoggedGame{ended->white, ended->black, ended->result, ended->pair,
                                ended->round, ended->plies});
  } else if (const auto* bye = std::get_if<ByeAwarded>(&event)) {
    byes_.insert_or_assign({bye->round, bye->participant}, bye->points);
  } else if (const auto* finish = std::get_if<TournamentFinished>(&event)) {
    // An operator's stop only paused the tournament; the records of its continuation follow.
    finished_ = ends_tournament(*finish);
  } else if (auto withdrawal = operator_withdrawal(event)) {
    withdrawals_.insert_or_assign(std::move(withdrawal->engine), std::move(withdrawal->reason));
  }
}

AppResult<ReplayedLog> LogReplay::finish() && {
  if (finished_) {
    return std::unexpected(AppError("this tournament already finished; nothing to resume"));
  }
  if (!started_) return std::unexpected(AppError("event log has no TournamentStarted record"));
  for (auto& [key, points] : byes_) {
    replayed_.state.byes.push_back(LoggedBye{key.first, key.second, points});
  }
  for (auto& [engine, reason] : withdrawals_) {
    replayed_.state.withdrawals.push_back(LoggedWithdrawal{engine, reason});
  }
  replayed_.state.first_seq = records_;
  return std::move(replayed_);
}

AppResult<ReplayedLog> replay_event_log(std::span<const LoggedEvent> records) {
  LogReplay replay;
  for (const LoggedEvent& record : records) replay.take(record);
  return std::move(replay).finish();
}

}  // namespace vantorelle
