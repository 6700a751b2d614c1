// The feeder of one batch: hands the batch's games to the game workers through the bounded job
// channel, so the batch is handed over while it is being played.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "run_control/control.hpp"
#include "runner/in_flight_jobs.hpp"
#include "scheduler/game_job.hpp"
#include "util/channel.hpp"

namespace vantorelle {

// Sends the jobs in order, waiting at the pause gate before each and `wait_ms` after each (cut
// short by a stop or a halt), until a stop is requested, the run halts or no worker is left.
// Returns the number of jobs sent.
std::uint64_t feed_batch_thread(Sender<GameJob> jobs, std::vector<GameJob> batch,
                                RunControl control, std::uint64_t wait_ms);

// The same, adding each job to `in_flight` before it is sent (and taking it out again when the
// send fails).
std::uint64_t feed_tracked_batch_thread(Sender<GameJob> jobs, std::vector<GameJob> batch,
                                        RunControl control, std::uint64_t wait_ms,
                                        std::shared_ptr<InFlightJobs> in_flight);

}  // namespace vantorelle
