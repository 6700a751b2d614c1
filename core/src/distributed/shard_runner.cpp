#include "distributed/shard_runner.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <string_view>

#include "platform/run_captured.hpp"
#include "util/json_writer.hpp"
#include "util/saturating.hpp"
#include "util/text.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

using Clock = std::chrono::steady_clock;
using Attempt = std::expected<WorkerResponse, ChainedError>;

// Of each output of a worker only this much of its end is kept.
constexpr size_t kKeptOutputBytes = kMaxResponseBytes;
// How long a worker command is given to end after SIGTERM before it is killed: srun, for one,
// takes a moment to cancel its job step and release the job.
constexpr std::chrono::seconds kWorkerStopGrace{10};
// Output quoted in a message is cut to about this many bytes.
constexpr size_t kShownOutputBytes = 2000;

// Output shown in a message: decoded (invalid bytes as U+FFFD), trimmed and cut to its ends.
std::string shown_output(std::string_view bytes) {
  return cut_long_text(trim_white_space(utf8_lossy(bytes)), kShownOutputBytes);
}

Attempt refused(const WorkerSpec& spec, std::string_view problem) {
  return std::unexpected(ChainedError::message(fmt::format("worker '{}' {}", spec.name, problem)));
}

// Games the row's participant ended at fault: on time, by a crash or stall, by an illegal move.
uint64_t row_faults(const StandingRow& row) {
  return saturating_add(saturating_add(row.time_losses, row.crashes), row.illegal);
}

std::string row_text(const StandingRow& row) {
  return fmt::format("'{}' {}-{}-{} in {} games, {} points", row.name, row.wins, row.losses,
                     row.draws, row.games, row.points);
}

// A job that ran is one match of its two engines: each engine's row holds every game, what one
// won the other lost, and points are what the results give. Anything else cannot be added into
// the match's aggregate.
Attempt checked_match(const WorkerSpec& spec, const ShardExpectation& expected,
                      WorkerResponse response) {
  const auto& rows = response.standings;
  const auto& [first, second] = expected.engines;
  auto row_of = [&](const std::string& name) {
    return std::ranges::find(rows, name, &StandingRow::name);
  };
  if (rows.size() != 2 || row_of(first) == rows.end() || row_of(second) == rows.end()) {
    std::string names;
    for (const StandingRow& row : rows)
      names += fmt::format("{}'{}'", names.empty() ? "" : ", ", row.name);
    return refused(spec, fmt::format("answered standings rows for [{}] in a match of '{}' and '{}'",
                                     names, first, second));
  }
  const StandingRow& a = *row_of(first);
  const StandingRow& b = *row_of(second);
  for (const StandingRow* row : {&a, &b}) {
    const double points = static_cast<double>(row->wins) + static_cast<double>(row->draws) / 2;
    if (row->games != response.games || row->points != points) {
      return refused(spec, fmt::format("answered a row that is not of its {} games: {}",
                                       response.games, row_text(*row)));
    }
  }
  if (a.wins != b.losses || a.losses != b.wins || a.draws != b.draws) {
    return refused(spec, fmt::format("answered results that contradict each other: {}; {}",
                                     row_text(a), row_text(b)));
  }
  // A game has at most one side at fault, and what it faulted it lost, or drew when the other
  // side had no mating material.
  const uint64_t faulted = saturating_add(row_faults(a), row_faults(b));
  const uint64_t lost_or_drawn = saturating_add(saturating_add(a.losses, b.losses), a.draws);
  if (faulted > lost_or_drawn) {
    return refused(spec, fmt::format("answered more faults than its games can hold: '{}' {}, '{}' "
                                     "{}, in {} lost and {} drawn games",
                                     a.name, row_faults(a), b.name, row_faults(b),
                                     saturating_add(a.losses, b.losses), a.draws));
  }
  return response;
}

// A response that claims more than the job can hold is no answer to it: success with an error or
// failure without one, more games than were asked for, two rows for one engine, or counts that
// do not add up to a row's games (every game a row counts is a win, a loss or a draw). A game ended
// at fault is one the faulting side lost, or drew when its opponent had no mating material, so a
// row's faults stay within its losses and draws.
Attempt checked(const WorkerSpec& spec, const ShardExpectation& expected, WorkerResponse response) {
  if (response.success && response.error) {
    return refused(spec, fmt::format("answered success together with the error \"{}\"",
                                     cut_long_text(*response.error, kShownOutputBytes)));
  }
  if (!response.success && !response.error) {
    return refused(spec, "answered a failure without an error");
  }
  const uint32_t games_requested = expected.games_requested;
  if (response.games > games_requested) {
    return refused(
        spec, fmt::format("answered {} games for a job of {}", response.games, games_requested));
  }
  std::set<std::string_view> names;
  for (const StandingRow& row : response.standings) {
    if (!names.insert(row.name).second) {
      return refused(spec, fmt::format("answered two standings rows for '{}'", row.name));
    }
    const uint64_t results = saturating_add(saturating_add(row.wins, row.losses), row.draws);
    const uint64_t faults = row_faults(row);
    if (row.games > response.games || results != row.games ||
        faults > saturating_add(row.losses, row.draws)) {
      return refused(spec, fmt::format("answered counts for '{}' that do not add up: {} games of "
                                       "{}, {} wins, {} losses, {} draws, {} faults",
                                       row.name, row.games, response.games, row.wins, row.losses,
                                       row.draws, faults));
    }
  }
  if (!response.success) return response;
  return checked_match(spec, expected, std::move(response));
}

// Whether the response names the directory of the job `job_id`: on success the worker's root made
// absolute and canonical, joined with the job id, in its one normal spelling (no ".", "..", doubled
// or trailing "/", which path comparison would pass over); on failure the root may be as the
// worker was given it, relative too. Another job's directory, or none, is no answer to this one.
bool names_job_dir(const WorkerResponse& response, std::string_view job_id) {
  const std::filesystem::path& dir = response.run_dir;
  if (dir.filename() != job_id) return false;
  return !response.success ||
         (dir.is_absolute() && dir.native() == dir.lexically_normal().native());
}

std::string exit_text(const platform::ExitStatus& status) {
  if (auto code = status.code()) {
    auto value = static_cast<uint32_t>(*code);
    if (value & 0x80000000u) return fmt::format("exit code: 0x{:x}", value);
    return fmt::format("exit code: {}", value);
  }
  return fmt::format("signal: {}", status.signal().value_or(0));
}

Clock::time_point attempt_deadline(const WorkerSpec& spec) {
  if (!spec.timeout_seconds) return Clock::time_point::max();
  const auto now = Clock::now();
  const auto limit = std::chrono::seconds(std::min<uint64_t>(
      *spec.timeout_seconds,
      std::chrono::duration_cast<std::chrono::seconds>(Clock::time_point::max() - now).count()));
  return now + limit;
}

Attempt judge_attempt(const WorkerSpec& spec, const WorkerRequest& request,
                      const ShardExpectation& expected, const platform::CapturedRun& run) {
  if (!run.status) {
    return std::unexpected(
        ChainedError::message(fmt::format("worker '{}' did not answer within {} s and was stopped",
                                          spec.name, spec.timeout_seconds.value_or(0))));
  }
  if (!run.status->success()) {
    return std::unexpected(
        ChainedError::message(fmt::format("worker '{}' exited with {}: {}", spec.name,
                                          exit_text(*run.status), shown_output(run.err))));
  }
  // The whole output is the response; of a longer one only its end is left, which may read as
  // another answer than the one the worker gave.
  if (run.out_cut) return refused(spec, "wrote more than 1 MiB");
  auto response = parse_worker_response(run.out);
  if (!response) {
    return std::unexpected(ChainedError(response.error().to_string())
                               .with_context(fmt::format("worker '{}' returned invalid JSON: {}",
                                                         spec.name, shown_output(run.out))));
  }
  if (response->schema_version != kWorkerSchemaVersion || response->job_id != request.job_id) {
    return std::unexpected(ChainedError::message(
        fmt::format("worker '{}' returned a mismatched protocol response", spec.name)));
  }
  if (!names_job_dir(*response, request.job_id)) {
    return refused(spec, fmt::format("answered the run directory \"{}\", which is not the "
                                     "directory of job '{}'",
                                     shown_output(response->run_dir.native()), request.job_id));
  }
  // Another attempt still runs the job (its connection dropped, its worker lives on): that says
  // nothing about the job, so it is tried again like a lost connection.
  if (is_job_busy(*response)) {
    return refused(spec, fmt::format("reported: {}", cut_long_text(response->error.value_or(""),
                                                                   kShownOutputBytes)));
  }
  return checked(spec, expected, std::move(*response));
}

Attempt attempt_once(const WorkerSpec& spec, const WorkerRequest& request,
                     const ShardExpectation& expected, const std::string& request_json,
                     const std::stop_token& stop) {
  platform::SpawnOptions options;
  options.program = spec.cmd;
  options.args = spec.args;
  options.dir = spec.dir;
  options.stop_grace = kWorkerStopGrace;
  auto child = platform::ChildProcess::spawn(options);
  if (!child) {
    return std::unexpected(
        ChainedError::context(fmt::format("launching worker '{}'", spec.name), child.error()));
  }
  auto run =
      platform::capture_child(*child, request_json, attempt_deadline(spec), kKeptOutputBytes, stop);
  if (!run) {
    return std::unexpected(
        ChainedError::context(fmt::format("waiting for worker '{}'", spec.name), run.error()));
  }
  // A worker that stopped reading because it failed tells why through its exit and its stderr.
  if (run->input_error && !(run->status && !run->status->success())) {
    return std::unexpected(ChainedError::context(
        fmt::format("sending job to worker '{}'", spec.name), *run->input_error));
  }
  return judge_attempt(spec, request, expected, *run);
}

}  // namespace

std::string worker_request_to_compact_json(const WorkerRequest& request) {
  std::string text;
  json::Writer w(text);
  write_worker_request(w, request);
  return text;
}

ShardRun run_shard_on_worker(const WorkerSpec& spec, const WorkerRequest& request,
                             const ShardExpectation& expected, const RetryObserver& on_retry,
                             std::stop_token stop) {
  const std::string request_json = worker_request_to_compact_json(request);
  // Clamped so that converting the pause to the clock's nanoseconds cannot overflow.
  constexpr uint64_t kLongestPause = uint64_t{1} << 42;  // about 139 years
  const std::chrono::milliseconds pause(std::min(spec.retry_delay_ms, kLongestPause));
  ShardRun shard{0, std::unexpected(ChainedError::message(fmt::format(
                        "worker '{}' was not started: the shard was stopped", spec.name)))};
  for (;;) {
    if (stop.stop_requested()) return shard;
    shard.result = attempt_once(spec, request, expected, request_json, stop);
    ++shard.attempts;
    if (shard.result || shard.attempts > spec.retries || stop.stop_requested()) return shard;
    if (on_retry) {
      on_retry(
          RetryNotice{shard.attempts, uint64_t{spec.retries} + 1, shard.result.error(), pause});
    }
    if (pause.count() > 0) {
      // Ends early once the shard is stopped.
      std::mutex mutex;
      std::condition_variable_any pausing;
      std::unique_lock lock(mutex);
      pausing.wait_for(lock, stop, pause, [] { return false; });
    }
  }
}

}  // namespace vantorelle
