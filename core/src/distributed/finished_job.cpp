#include "distributed/finished_job.hpp"

#include <variant>

#include "events/result_events.hpp"
#include "log/event_log_reader.hpp"

namespace vantorelle {

Result<std::optional<FinishedJob>> read_finished_job(const std::filesystem::path& dir) {
  uint64_t games = 0;
  std::optional<TournamentFinished> last_finish;
  auto read = for_each_logged_event(dir, warn_on_stderr, [&](LoggedEvent& logged) {
    if (const auto* ended = std::get_if<GameEnded>(&logged.event)) {
      if (ended->result.reason != Termination::Voided) ++games;
    } else if (auto* finished = std::get_if<TournamentFinished>(&logged.event)) {
      // An operator's stop only paused the job; what follows it continues the same tournament.
      if (ends_tournament(*finished)) {
        last_finish = std::move(*finished);
      } else {
        last_finish.reset();
      }
    }
    return true;
  });
  if (!read) return std::unexpected(std::move(read.error()));
  if (!last_finish) return std::nullopt;
  return FinishedJob{games, std::move(last_finish->stop_cause), std::move(last_finish->standings)};
}

}  // namespace vantorelle
