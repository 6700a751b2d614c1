/*
 * Holds jobs by game number under one mutex that every method keeps for its whole body, so one
 * thread can add jobs while another takes or drops them.
 */
#include "runner/in_flight_jobs.hpp"

namespace vantorelle {

void InFlightJobs::add(const GameJob& job) {
  std::lock_guard lock(mutex_);
  // A second job with the same game number replaces the first, so each game is held at most once.
  jobs_.insert_or_assign(job.game, job);
}

std::optional<GameJob> InFlightJobs::take(std::uint64_t game) {
  std::lock_guard lock(mutex_);
  auto found = jobs_.find(game);
  if (found == jobs_.end()) return std::nullopt;
  // The job is moved out before its entry is erased, so a second take of the same game returns
  // nothing.
  GameJob job = std::move(found->second);
  jobs_.erase(found);
  return job;
}

void InFlightJobs::forget(std::uint64_t game) {
  std::lock_guard lock(mutex_);
  jobs_.erase(game);
}

void InFlightJobs::clear() {
  std::lock_guard lock(mutex_);
  jobs_.clear();
}

std::size_t InFlightJobs::size() const {
  std::lock_guard lock(mutex_);
  return jobs_.size();
}

}  // namespace vantorelle
