// Continuing an interrupted or paused tournament from its run directory: the one path that
// `resume` and the worker's job cut short both take. The event log is replayed as it is read into
// what the continued run carries over, the configuration is held to what produced the log (the
// same engine list, the same terms of play), and the PGN and EPD files are brought level with the
// log before the run appends to them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "config/tournament_config.hpp"
#include "error_chain.hpp"
#include "events/events.hpp"
#include "live/starved_losses.hpp"
#include "runner/record_catch_up.hpp"
#include "runner/tournament.hpp"

namespace vantorelle {

struct ReplayedLog {
  std::vector<std::string> participants;  // of the last tournament_started
  CarriedOver state;
  std::optional<std::string> terms;  // of the last tournament_started, when the log kept them
};

// Reads the records in log order: the seed, participants, record starts, terms and armageddon
// shares of the last tournament_started, the last game_ended of each game number that was not
// voided, the last bye of each round and participant, the last withdrawal reason of each engine,
// the texts of the pairing warnings, and the number of records. A log that does not say where the
// records begin had them from the start of the files. Fails with "this tournament already finished;
// nothing to resume" at a tournament_finished record that ends the tournament (one the operator
// asked for only pauses it), and with "event log has no TournamentStarted record" when none was
// seen.
AppResult<ReplayedLog> replay_event_log(std::span<const LoggedEvent> records);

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
  std::unordered_map<std::uint64_t, std::uint32_t> started_plies_;  // opening plies, games in play
  TimeLossFollower time_losses_;  // what the losers of games lost on time thought
};

// The events.jsonl of `dir` replayed as it is read; no records when there is no log yet. A log
// that is a symbolic link is refused by its opening ("'{path}' is a symbolic link: ..."). Warnings
// of the reader go to standard error; a log that cannot be read fails under "replaying event log".
// A log whose last event ends the tournament fails as finish() would, without being read through.
AppResult<LogReplay> replay_logged_events(const std::filesystem::path& dir);

// Empties the events.jsonl of `dir` (a log that holds no record, only a torn line, before a start
// from the beginning), creating it when missing.
AppResult<void> empty_event_log(const std::filesystem::path& dir);

// What a continued run starts from.
struct Resumption {
  bool started = false;   // the log held a started tournament; otherwise it was emptied
  CarriedOver carried;    // empty when the tournament had not started
  RecordCatchUp records;  // what bringing the records level with the log did
};

// A step taken before a tournament whose log holds no record is started from its beginning; its
// failure ends the resumption with the log untouched.
using FreshStartGate = std::function<AppResult<void>()>;

// Continues the tournament of `dir` under `config`, read from `config_path`. A missing log is
// refused ("{dir} has no event log ..."): nothing shows which games were played. A log without a
// single record is emptied (after `gate`, when given) for a start from the beginning, unless a
// run that was replacing the tournament left its staged specification there: config.toml then
// still describes the tournament set aside, and the resumption fails with "{dir} holds no
// tournament to resume: a run that was replacing its tournament stopped ...". Otherwise
// the log is replayed and the configuration checked against it: the display names of its engines
// must be the logged participants, in order (else a message that shows both lists), and what its
// games measure must be what the log's start recorded (else "... changes `{key}` ..."). Then the
// PGN and EPD files are repaired and given the records of logged games they lack, reading only
// what this tournament wrote to them. Where they hold records of the tournament that the log does
// not know, or the JSON-lines mirror holds finished games the log lacks (catch_up_game_records),
// whether the log holds records or none, the resumption fails with "the event log {path} does not
// know ..." and nothing is appended. Nothing is printed.
AppResult<Resumption> resume_from_log(const TournamentConfig& config,
                                      const std::filesystem::path& dir,
                                      const std::filesystem::path& config_path,
                                      const FreshStartGate& gate = {});

}  // namespace vantorelle
