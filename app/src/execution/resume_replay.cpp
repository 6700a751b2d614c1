#include "execution/resume_replay.hpp"

#include <map>
#include <type_traits>
#include <utility>

#include "log/event_log_reader.hpp"
#include "log/event_sink.hpp"
#include "log/operator_withdrawal.hpp"
#include "log/output_dir.hpp"
#include "platform/fd.hpp"
#include "platform/file_io.hpp"
#include "runner/tournament_state.hpp"

namespace vantorelle {
namespace {

AppError finished_error() {
  return AppError("this tournament already finished; nothing to resume");
}

}  // namespace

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
  } else if (const auto* pair = std::get_if<PairCompleted>(&event)) {
    replayed_.completed_pairs.insert(pair->pair);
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
  if (finished_) return std::unexpected(finished_error());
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

void count_pairs_the_log_lost(ReplayedLog& replayed, const TournamentConfig& config) {
  const std::vector<std::string>& names = replayed.state.console.participants;
  if (names.size() != 2 || !config.repeat) return;
  struct PairSoFar {
    int games = 0;
    double points = 0.0;  // of the first participant
  };
  std::map<std::uint64_t, PairSoFar> pairs;
  for (const auto& [number, game] : replayed.state.finished) {
    if (replayed.completed_pairs.contains(game.pair)) continue;
    const GamePoints points = game_points(game.result.outcome, config.armageddon);
    PairSoFar& pair = pairs[game.pair];
    ++pair.games;
    pair.points += game.white == names[0] ? points.white : points.black;
  }
  for (const auto& [number, pair] : pairs) {
    if (pair.games == 2) replayed.state.console.count_pair(pair.points);
  }
}

AppResult<ReplayedLog> replay_event_log(std::span<const LoggedEvent> records) {
  LogReplay replay;
  for (const LoggedEvent& record : records) replay.take(record);
  return std::move(replay).finish();
}

AppResult<LogReplay> replay_logged_events(const std::filesystem::path& dir) {
  // A finished tournament shows at the end of its log: a long log is not read through to say so.
  if (auto state = event_log_state(dir); state && *state == LogState::Finished) {
    return std::unexpected(finished_error());
  }
  LogReplay replay;
  // Once the tournament has ended nothing after it is read, so damage behind the end cannot hide
  // that the tournament is over.
  auto read = for_each_logged_event(dir, warn_on_stderr, [&](LoggedEvent& record) {
    replay.take(record);
    return !replay.ended();
  });
  if (read) return replay;
  const IoError* io = read.error().io_error();
  if (io && io->kind() == IoError::Kind::NotFound) return LogReplay{};
  return std::unexpected(AppError::from_core(read.error()).with_context("replaying event log"));
}

AppResult<void> empty_event_log(const std::filesystem::path& dir) {
  auto file = platform::open_for_append(dir / kEventLogFileName);
  platform::IoResult<void> emptied =
      file ? platform::truncate_file(file->get(), 0) : std::unexpected(file.error());
  if (!emptied) {
    return std::unexpected(AppError::from_core(CoreError(emptied.error()))
                               .with_context("resetting the empty pre-start event log"));
  }
  return {};
}

}  // namespace vantorelle
