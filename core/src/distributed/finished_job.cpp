#include "distributed/finished_job.hpp"

#include <variant>

#include "events/result_events.hpp"
#include "log/event_log_reader.hpp"

namespace vantorelle {
namespace {

// What one pass over a job's log finds.
struct JobLogSummary {
  uint64_t games = 0;
  std::optional<TournamentFinished> last_finish;  // the last one that ended the tournament
};

Result<JobLogSummary> summarise_job_log(const std::filesystem::path& dir) {
  JobLogSummary summary;
  auto read = for_each_logged_event(dir, warn_on_stderr, [&](LoggedEvent& logged) {
    if (const auto* ended = std::get_if<GameEnded>(&logged.event)) {
      if (ended->result.reason != Termination::Voided) ++summary.games;
    } else if (auto* finished = std::get_if<TournamentFinished>(&logged.event)) {
      // An operator's stop only paused the job; what follows it continues the same tournament.
      if (ends_tournament(*finished)) {
        summary.last_finish = std::move(*finished);
      } else {
        summary.last_finish.reset();
      }
    }
    return true;
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return summary;
}

}  // namespace

Result<std::optional<FinishedJob>> read_finished_job(const std::filesystem::path& dir) {
  auto summary = summarise_job_log(dir);
  if (!summary) return std::unexpected(std::move(summary.error()));
  auto& finish = summary->last_finish;
  if (!finish) return std::nullopt;
  return FinishedJob{summary->games, std::move(finish->stop_cause), std::move(finish->standings)};
}

Result<uint64_t> logged_job_games(const std::filesystem::path& dir) {
  auto summary = summarise_job_log(dir);
  if (!summary) return std::unexpected(std::move(summary.error()));
  return summary->games;
}

}  // namespace vantorelle
