/*
 * Runs on the feeder thread, sending a batch's jobs in order into the job channel and, when
 * tracking, recording each job in the shared in-flight set before it goes.
 */
#include "runner/job_feeder.hpp"

#include <utility>

namespace vantorelle {

std::uint64_t feed_batch_thread(Sender<GameJob> jobs, std::vector<GameJob> batch,
                                RunControl control, std::uint64_t wait_ms) {
  // The untracked form passes a null set, so each add and forget below is skipped.
  return feed_tracked_batch_thread(std::move(jobs), std::move(batch), std::move(control), wait_ms,
                                   nullptr);
}

std::uint64_t feed_tracked_batch_thread(Sender<GameJob> jobs, std::vector<GameJob> batch,
                                        RunControl control, std::uint64_t wait_ms,
                                        std::shared_ptr<InFlightJobs> in_flight) {
  std::uint64_t sent = 0;
  for (GameJob& job : batch) {
    control.wait_while_paused();
    if (control.halted() || control.stop_requested()) break;
    const std::uint64_t game = job.game;
    // The job is added before the send, so its entry already exists once a worker can receive it.
    if (in_flight) in_flight->add(job);
    if (!jobs.send(std::move(job))) {
      // The number was copied before the job was moved into send; after a failed send, its entry
      // is dropped.
      if (in_flight) in_flight->forget(game);
      break;
    }
    ++sent;
    // The sent count already includes this job when a wait that reports the run ended stops the
    // loop.
    if (wait_ms > 0 && control.wait_unless_ended(saturated_wait(wait_ms))) break;
  }
  return sent;
}

}  // namespace vantorelle
