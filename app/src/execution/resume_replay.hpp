// Replaying an interrupted run's event log into what the continued run carries over.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "error_chain.hpp"
#include "events/events.hpp"
#include "execution/execute_tournament.hpp"

namespace vantorelle {

struct ReplayedLog {
  std::vector<std::string> participants;  // of the last tournament_started
  ResumeState state;
  std::set<std::uint64_t> completed_pairs;  // the pairs a pair_completed record names
};

// Reads the records in log order: the seed and participants of the last tournament_started, the
// last game_ended of each game number that was not voided, the last bye of each round and
// participant, the last withdrawal reason of each engine, the console's tally of every record,
// and the number of records. Fails with
// "this tournament already finished; nothing to resume" at a tournament_finished record that ends
// the tournament (one the operator asked for only pauses it), and with "event log has no
// TournamentStarted record" when none was seen.
AppResult<ReplayedLog> replay_event_log(std::span<const LoggedEvent> records);

// Counts into the console's tally the game pairs of a two-engine match whose two games the log
// holds but whose pair_completed it lost (the process died after the second game ended): the
// resumed run records them without publishing anything, so the console would never see them.
// Points as the run scores them: a draw of an Armageddon match is Black's win.
void count_pairs_the_log_lost(ReplayedLog& replayed, const TournamentConfig& config);

// The same, one record at a time as the log is read, so that a log of any length is replayed in
// the memory of what it carries over.
class LogReplay {
 public:
  void take(const LoggedEvent& record);
  std::uint64_t records() const { return records_; }
  // Whether a record that ends the tournament was taken: nothing after it matters.
  bool ended() const { return finished_; }
  AppResult<ReplayedLog> finish() &&;

 private:
  ReplayedLog replayed_;
  bool started_ = false;
  bool finished_ = false;
  std::uint64_t records_ = 0;
  std::map<std::pair<uint32_t, std::string>, double> byes_;
  std::map<std::string, std::string> withdrawals_;
};

// The events.jsonl of `dir` replayed as it is read; no records when there is no log yet. Warnings
// of the reader go to standard error; a log that cannot be read fails under "replaying event log".
// A log whose last event ends the tournament fails as finish() would, without being read through.
AppResult<LogReplay> replay_logged_events(const std::filesystem::path& dir);

// Empties the events.jsonl of `dir` (a log that holds no record, only a torn line, before a start
// from the beginning), creating it when missing.
AppResult<void> empty_event_log(const std::filesystem::path& dir);

}  // namespace vantorelle
