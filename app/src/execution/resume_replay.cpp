#include "execution/resume_replay.hpp"

#include <map>
#include <type_traits>
#include <utility>

#include "log/operator_withdrawal.hpp"

namespace vantorelle {

AppResult<ReplayedLog> replay_event_log(std::span<const LoggedEvent> records) {
  ReplayedLog replayed;
  bool started = false;
  std::map<std::pair<uint32_t, std::string>, double> byes;
  std::map<std::string, std::string> withdrawals;
  for (const LoggedEvent& record : records) {
    const Event& event = record.event;
    if (const auto* start = std::get_if<TournamentStarted>(&event)) {
      started = true;
      replayed.participants = start->participants;
      replayed.state.seed = start->seed;
    } else if (const auto* ended = std::get_if<GameEnded>(&event)) {
      if (ended->result.reason == Termination::Voided) continue;
      replayed.state.finished.insert_or_assign(
          ended->game, LoggedGame{ended->white, ended->black, ended->result, ended->pair,
                                  ended->round, ended->plies});
    } else if (const auto* bye = std::get_if<ByeAwarded>(&event)) {
      byes.insert_or_assign({bye->round, bye->participant}, bye->points);
    } else if (std::holds_alternative<TournamentFinished>(event)) {
      return std::unexpected(AppError("this tournament already finished; nothing to resume"));
    } else if (auto withdrawal = operator_withdrawal(event)) {
      withdrawals.insert_or_assign(std::move(withdrawal->engine), std::move(withdrawal->reason));
    }
  }
  if (!started) return std::unexpected(AppError("event log has no TournamentStarted record"));
  for (auto& [key, points] : byes) {
    replayed.state.byes.push_back(LoggedBye{key.first, key.second, points});
  }
  for (auto& [engine, reason] : withdrawals) {
    replayed.state.withdrawals.push_back(LoggedWithdrawal{engine, reason});
  }
  replayed.state.first_seq = records.size();
  return replayed;
}

}  // namespace vantorelle
