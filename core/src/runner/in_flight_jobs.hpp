// InFlightJobs: the jobs handed to the game workers whose games have not come back yet, by game
// number, so that a voided game can be sent again. The feeder adds each job just before it hands
// it over, the run loop takes it back with the game's outcome: only the games in flight are kept,
// however long the batch.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "scheduler/game_job.hpp"

namespace vantorelle {

class InFlightJobs {
 public:
  void add(const GameJob& job);
  // The job of `game`, which is no longer in flight; nothing when it is unknown.
  std::optional<GameJob> take(std::uint64_t game);
  void forget(std::uint64_t game);
  void clear();
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::uint64_t, GameJob> jobs_;
};

}  // namespace vantorelle
