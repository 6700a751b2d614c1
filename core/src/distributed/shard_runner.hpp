// Carrying one shard of a dispatch to its worker command: start the command, hand it the request
// on its standard input, collect its answer, judge the exchange, and try again after a pause as
// often as the worker spec allows.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <stop_token>
#include <string>

#include "chained_failure.hpp"
#include "distributed/worker_protocol.hpp"
#include "distributed/worker_spec.hpp"

namespace vantorelle {

// What an answer to a shard must fit: the games asked for and the match's two engines, by the
// names the job gives them.
struct ShardExpectation {
  uint32_t games_requested = 0;
  std::array<std::string, 2> engines;
};

struct ShardRun {
  // Launches tried, a launch that failed included.
  uint32_t attempts = 0;
  // The accepted response (which may report a failed job), or the failure of the last attempt.
  std::expected<WorkerResponse, ChainedError> result;
};

// What is known before the pause that precedes another attempt.
struct RetryNotice {
  uint32_t failed_attempt = 0;    // from 1
  uint64_t attempts_allowed = 0;  // the spec's `retries` + 1
  const ChainedError& failure;
  std::chrono::milliseconds pause;
};

// Told of every retry before its pause, on the shard's thread.
using RetryObserver = std::function<void(const RetryNotice&)>;

// Blocks until a response is accepted or the attempts are spent. Writes nothing to the console:
// the worker's standard error only ever appears inside a failure message, cut to its ends. With
// `timeout_seconds` in the worker spec an attempt that runs longer is ended (its whole process
// group killed) and fails. Failed attempts besides those of the exchange itself: an answer that
// the job is busy in another worker, one whose games or standings cannot belong to a job of
// `games_requested` games, and a successful answer whose standings are not those of one match
// between the two engines: exactly their two rows, each of the answer's games, one side's wins
// the other's losses, equal draws, and points equal to wins and half the draws.
// An attempt is stopped with SIGTERM to its process group and killed only after a grace (a
// launcher such as srun releases its job on SIGTERM, and keeps it on SIGKILL), also by the guard
// when this program dies. Each retry is told to `on_retry` first.
//
// Once `stop` is requested the running attempt's worker is sent SIGTERM at once, on the thread
// that requests it, and no attempt follows: the shard returns with what its last attempt gave (a
// worker that answers as it ends is judged as usual), or, before any, with a failure that says it
// was stopped.
ShardRun run_shard_on_worker(const WorkerSpec& spec, const WorkerRequest& request,
                             const ShardExpectation& expected, const RetryObserver& on_retry = {},
                             std::stop_token stop = {});

// The request as the worker receives it: compact JSON, no line feed after it.
std::string worker_request_to_compact_json(const WorkerRequest& request);

}  // namespace vantorelle
