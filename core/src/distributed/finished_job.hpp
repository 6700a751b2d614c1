// What a job directory's event log says about a job: one that already ran to its end, so that a
// repeated request is answered without playing its games again, and the games any job logged.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "error.hpp"
#include "standings/standings.hpp"

namespace vantorelle {

struct FinishedJob {
  uint64_t games = 0;  // game_ended events that were not voided, over the whole log
  std::string stop_cause;
  std::vector<StandingRow> standings;  // of the log's last tournament_finished

  friend bool operator==(const FinishedJob&, const FinishedJob&) = default;
};

// Nothing when the log of `dir` holds no tournament_finished event that ended the tournament (an
// operator's stop at its end only paused it); the log reader's error (a
// missing log included) when it cannot be read. Warnings of the reader go to standard error.
// The log is read in one pass without keeping its events.
Result<std::optional<FinishedJob>> read_finished_job(const std::filesystem::path& dir);

// The games the log of `dir` holds, finished or not: its game_ended events that were not voided.
// What a job that failed after its games began played. Fails as read_finished_job does.
Result<uint64_t> logged_job_games(const std::filesystem::path& dir);

}  // namespace vantorelle
