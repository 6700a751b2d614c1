// execute_tournament: the execution core that `run` and `resume` share. It prepares the
// tournament with what an earlier log carries over, installs the Ctrl-C handler, starts the live
// consumers (console, JSON-lines mirror, kibitzers, live PGN) on subscriptions made before the
// event store is attached, runs the tournament, and takes everything down in a fixed order:
// consumers first, then the event-log writer. A store failure fails the command; any other stop
// cause than "completed" is printed as "stop cause: {}" on standard error and is no failure; after
// an operator's stop it is followed by how to resume the tournament.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "config/tournament_config.hpp"
#include "error_chain.hpp"
#include "live/console_progress.hpp"
#include "log/output_lock.hpp"
#include "runner/tournament.hpp"

namespace vantorelle {

// What a run carries over from an earlier event log; empty for a new run.
struct ResumeState {
  std::optional<uint64_t> seed;
  std::unordered_map<uint64_t, LoggedGame> finished;  // by game number
  std::vector<LoggedBye> byes;
  std::vector<LoggedWithdrawal> withdrawals;
  uint64_t first_seq = 0;  // the number of records already in the log
  ConsoleTally console;    // what the console counted from the log, so its totals are whole
};

// Plays the tournament into `dir`'s events.jsonl; `lock` is held until it returns. Gives the
// run's stop cause.
AppResult<std::string> execute_tournament_to_stop(TournamentConfig config, ResumeState resume,
                                                  const std::filesystem::path& dir,
                                                  OutputLock lock);

// The same, for callers that need no stop cause.
AppResult<void> execute_tournament(TournamentConfig config, ResumeState resume,
                                   const std::filesystem::path& dir, OutputLock lock);

}  // namespace vantorelle
