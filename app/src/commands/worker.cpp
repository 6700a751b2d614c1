#include "commands/worker.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <system_error>
#include <utility>

#include "chained_failure.hpp"
#include "config/loader.hpp"
#include "config/output_config.hpp"
#include "distributed/finished_job.hpp"
#include "execution/headless_run.hpp"
#include "log/event_sink.hpp"
#include "log/output_lock.hpp"
#include "platform/dir_handle.hpp"
#include "platform/durable_file.hpp"
#include "platform/path_text.hpp"
#include "platform/read_file.hpp"
#include "platform/standard_streams.hpp"
#include "platform/text_file.hpp"
#include "util/text.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kStoredRequestName = "worker-request.json";
constexpr std::string_view kStoredRequestStaging = "worker-request.json.tmp";
constexpr std::string_view kGamesFileName = "games.pgn";
constexpr std::string_view kEpdFileName = "final.epd";
// Requests are a few KB; far more than that is not a request (a pipe that never ends).
constexpr size_t kMaxRequestBytes = size_t{16} << 20;

std::string one_line(const AppError& error) {
  return error.one_line();
}

std::string one_line(const CoreError& error) {
  return one_line(AppError::from_core(error));
}

std::string with_cause(std::string phrase, const std::error_code& cause) {
  return one_line(AppError::from_core(CoreError::from_error_code(cause)).with_context(phrase));
}

WorkerResponse failure(const WorkerRequest& request, fs::path reported_dir,
                       std::string_view error) {
  WorkerResponse response;
  response.job_id = request.job_id;
  response.run_dir = std::move(reported_dir);
  // A message may quote input of any length (a TOML line, an engine's output): cut, so that the
  // dispatcher can read the response whole.
  response.error = cut_long_text(error, kMaxResponseErrorBytes);
  return response;
}

WorkerResponse success(const WorkerRequest& request, fs::path job_dir, uint64_t games,
                       std::string stop_cause, std::vector<StandingRow> standings) {
  WorkerResponse response;
  response.job_id = request.job_id;
  response.success = true;
  response.run_dir = std::move(job_dir);
  response.games = games;
  response.stop_cause = std::move(stop_cause);
  response.standings = std::move(standings);
  return response;
}

// The files a job's run reads or writes in its directory. Each must be a regular file when
// present: a planted link would carry the job's records out of the root, and a FIFO would hang it.
constexpr std::array<std::string_view, 6> kJobFiles = {kStoredRequestName, kEventLogFileName,
                                                       kGamesFileName,     kEpdFileName,
                                                       "config.toml",      kLockFileName};

// All that a directory made by a worker can hold before its request is stored: the lock taken
// first, then the staging copies of the job's specification and of the request. A worker stopped
// in its first moments leaves them behind; the same request must still be able to run.
constexpr std::array<std::string_view, 3> kBeforeRequest = {kLockFileName, kConfigStagingName,
                                                            kStoredRequestStaging};

// How a job goes on once its directory has been looked at.
struct JobPlan {
  std::optional<FinishedJob> finished{};  // the earlier run ended: answer from its log
  bool resume = false;                    // an earlier run was cut short: continue its log
};

using Inspection = std::expected<JobPlan, std::string>;

std::string with_io(std::string phrase, const IoError& cause) {
  return one_line(AppError::io(cause).with_context(std::move(phrase)));
}

// The size of the job file `name`, nothing when there is none; refused when it is anything but a
// regular file.
std::expected<std::optional<uint64_t>, std::string> job_file_size(const platform::DirHandle& dir,
                                                                  const fs::path& job_dir,
                                                                  std::string_view name) {
  auto file = dir.open_regular(name);
  if (file) return file->size;
  const std::string shown = path_display(job_dir / name);
  if (file.error().kind() == IoError::Kind::NotFound) return std::nullopt;
  if (platform::is_symlink_error(file.error())) {
    return std::unexpected(
        fmt::format("{} is a symbolic link; a worker never follows links out of its root", shown));
  }
  if (platform::is_not_regular_error(file.error())) {
    return std::unexpected(fmt::format(
        "{} is not a regular file; a worker reads and writes only regular job files", shown));
  }
  return std::unexpected(with_io(fmt::format("inspecting {}", shown), file.error()));
}

// Whether the directory holds nothing but what a worker leaves before its request is stored, each
// a regular file as the worker writes them.
std::expected<bool, std::string> holds_only_a_claim(const platform::DirHandle& dir,
                                                    const fs::path& job_dir) {
  auto entries = dir.entries();
  if (!entries) {
    return std::unexpected(
        with_io(fmt::format("listing {}", path_display(job_dir)), entries.error()));
  }
  return std::ranges::all_of(*entries, [](const platform::DirEntry& entry) {
    return entry.kind == platform::EntryKind::Regular &&
           std::ranges::find(kBeforeRequest, entry.name) != kBeforeRequest.end();
  });
}

// What the job directory says about `request`: nothing there yet, a finished run to answer from,
// an interrupted one to continue, or the failure that refuses the request. A worker only ever
// touches a directory it made itself: one with its stored request, or one holding no more than
// a worker's claim on it.
Inspection inspect_job(const WorkerRequest& request, const fs::path& canonical_root) {
  const fs::path job_dir = canonical_root / request.job_id;
  const std::string shown = path_display(job_dir);
  auto root = platform::DirHandle::open(canonical_root);
  if (!root) {
    return std::unexpected(
        with_io(fmt::format("opening worker root {}", path_display(canonical_root)), root.error()));
  }
  // Opened without following a link: the open refuses one itself.
  auto dir = root->open_child(request.job_id);
  if (!dir && dir.error().kind() == IoError::Kind::NotFound) return JobPlan{};
  if (!dir && platform::is_symlink_error(dir.error())) {
    return std::unexpected(fmt::format(
        "job directory {} is a symbolic link; a worker never follows links out of its root",
        shown));
  }
  if (!dir) {
    return std::unexpected(with_io(fmt::format("opening job directory {}", shown), dir.error()));
  }
  std::map<std::string_view, std::optional<uint64_t>> sizes;
  for (std::string_view name : kJobFiles) {
    auto size = job_file_size(*dir, job_dir, name);
    if (!size) return std::unexpected(std::move(size.error()));
    sizes[name] = *size;
  }
  if (!sizes[kStoredRequestName]) {
    auto claimed = holds_only_a_claim(*dir, job_dir);
    if (!claimed) return std::unexpected(std::move(claimed.error()));
    if (*claimed) return JobPlan{};
    return std::unexpected(fmt::format(
        "job directory {} holds files but no {}: it was not made by a worker, which leaves it "
        "untouched; choose another job id or root",
        shown, kStoredRequestName));
  }
  auto stored_file = dir->open_regular(kStoredRequestName);
  if (!stored_file) return std::unexpected(stored_file.error().system_text());
  auto bytes = platform::read_to_end(stored_file->fd.get(), kMaxRequestBytes);
  if (!bytes) return std::unexpected(bytes.error().system_text());
  auto stored = parse_worker_request(*bytes);
  if (!stored) return std::unexpected(stored.error().to_string());
  if (*stored != request) {
    return std::unexpected(
        fmt::format("job '{}' already exists with a different request", request.job_id));
  }
  if (sizes[kEventLogFileName].value_or(0) == 0) {
    // Nothing logged: the earlier run never started (a crash or a failed start right after the
    // request was stored), so it runs again, unless it left game records the log has lost.
    for (std::string_view records : {kGamesFileName, kEpdFileName}) {
      if (sizes[records].value_or(0) > 0) {
        return std::unexpected(
            fmt::format("job directory {} has lost its event log {} but holds the game records "
                        "{}; a worker does not play that job again",
                        shown, kEventLogFileName, records));
      }
    }
    return JobPlan{};
  }
  auto finished = read_finished_job(job_dir);
  if (!finished) return std::unexpected(one_line(finished.error()));
  if (*finished) return JobPlan{.finished = std::move(*finished)};
  return JobPlan{.resume = true};
}

// The job's specification with the output settings of a worker: everything inside the job
// directory, no live outputs, no archives kept, no console.
void apply_worker_output(OutputConfig& output, const fs::path& job_dir) {
  output.dir = job_dir;
  output.pgn = job_dir / kGamesFileName;
  if (output.epd) output.epd = job_dir / kEpdFileName;
  output.jsonl.reset();
  output.live_pgn.reset();
  output.keep_logs = 0;
  output.quiet = true;
}

}  // namespace

cli::CommandSpec worker_command_spec() {
  return {"worker",
          "Run one controller job from stdin and return one JSON response",
          {{.id = "root",
            .long_name = "root",
            .value_name = "ROOT",
            .help = "Root directory under which this worker confines all job artifacts",
            .type = cli::ValueType::Path,
            .required = true}}};
}

WorkerResponse answer_worker_request(const WorkerRequest& request, const fs::path& root) {
  const bool valid_id = is_valid_job_id(request.job_id);
  const std::string root_text = path_display(root);
  // Made absolute, as a dispatcher runs elsewhere; only a root that is UTF-8 can be named in the
  // response, so one that is not is named as shown and refused before anything is made.
  std::error_code error;
  fs::path absolute_root = fs::absolute(root, error);
  if (error) absolute_root = root;
  const bool utf8_root = is_valid_utf8(absolute_root.native());
  const fs::path reported_dir =
      fs::path(utf8_root ? absolute_root.native() : utf8_lossy(absolute_root.native())) /
      (valid_id ? std::string_view(request.job_id) : "invalid-job");
  const auto fail = [&](std::string problem) {
    return failure(request, reported_dir, std::move(problem));
  };
  if (request.schema_version != kWorkerSchemaVersion) {
    return fail(fmt::format("unsupported worker request schema {} (want {})",
                            request.schema_version, kWorkerSchemaVersion));
  }
  if (!valid_id) return fail("job_id must contain only ASCII letters, digits, '-' and '_'");
  if (!utf8_root) {
    return fail(
        fmt::format("worker root {} is not valid UTF-8: a response could not name its "
                    "run directory",
                    root_text));
  }
  fs::create_directories(root, error);
  if (error) return fail(with_cause(fmt::format("creating worker root {}", root_text), error));
  const fs::path canonical_root = fs::canonical(root, error);
  if (error) return fail(with_cause(fmt::format("resolving worker root {}", root_text), error));
  const fs::path job_dir = canonical_root / request.job_id;

  const auto answer = [&](FinishedJob& job) {
    return success(request, job_dir, job.games, std::move(job.stop_cause),
                   std::move(job.standings));
  };
  auto plan = inspect_job(request, canonical_root);
  if (!plan) return fail(std::move(plan.error()));
  if (plan->finished) return answer(*plan->finished);

  auto config = parse_tournament_config(request.config_toml);
  if (!config) return fail(one_line(config.error()));
  apply_worker_output(config->output, job_dir);
  if (auto gate = preflight_or_fail(*config); !gate) return fail(one_line(gate.error()));
  auto lock = lock_output_dir(job_dir);
  if (!lock) {
    std::string held = one_line(AppError::from_core(lock.error()));
    if (is_held_elsewhere(lock.error())) held = job_busy_error(request.job_id, held);
    return fail(std::move(held));
  }
  // Looked at again now that no other worker can change it: one may have run the job meanwhile.
  plan = inspect_job(request, canonical_root);
  if (!plan) return fail(std::move(plan.error()));
  if (plan->finished) return answer(*plan->finished);
  // Stored only once the directory is locked and prepared, so a request refused before that
  // leaves nothing behind. Written aside and renamed: a torn file would refuse every later
  // identical request.
  const auto store_request = [&](const fs::path& dir) -> AppResult<void> {
    auto stored =
        platform::replace_file_durably(dir / kStoredRequestName, dir / kStoredRequestStaging,
                                       worker_request_to_pretty_json(request));
    if (!stored) return std::unexpected(AppError::io(stored.error()));
    return {};
  };
  auto outcome = plan->resume
                     ? resume_tournament_in_locked_dir(std::move(*config), *lock)
                     : run_tournament_in_locked_dir(std::move(*config), UnfinishedLog::Refuse,
                                                    *lock, store_request);
  if (!outcome) {
    // A run that fails once its games began (an engine that can no longer start) still played
    // what its log holds, an earlier attempt's games included.
    WorkerResponse failed = fail(one_line(outcome.error()));
    if (auto logged = logged_job_games(job_dir)) failed.games = *logged;
    return failed;
  }
  return success(request, job_dir, outcome->games, std::move(outcome->stop_cause),
                 std::move(outcome->standings));
}

AppResult<void> run_worker(const fs::path& root) {
  // Only the response may reach standard output, which the dispatcher reads as one document;
  // whatever else would be printed there (a library's diagnostics) goes to standard error.
  auto out = platform::set_aside_standard_output();
  if (!out) {
    return std::unexpected(AppError::io(out.error()).with_context("writing worker response"));
  }
  auto text = platform::read_to_end(platform::kStandardInput, kMaxRequestBytes);
  if (text && !is_valid_utf8(*text)) {
    text = std::unexpected(platform::invalid_utf8_error());
  }
  if (!text) {
    return std::unexpected(AppError::io(text.error()).with_context("reading worker request"));
  }
  auto request = parse_worker_request(*text);
  if (!request) {
    return std::unexpected(
        AppError(request.error().to_string()).with_context("parsing worker request JSON"));
  }
  const WorkerResponse response = answer_worker_request(*request, root);
  auto line = worker_response_line(response);
  if (!line) {
    return std::unexpected(
        AppError::from_core(line.error()).with_context("writing worker response"));
  }
  if (auto written = platform::write_all(out->get(), *line); !written) {
    return std::unexpected(AppError::io(written.error()).with_context("writing worker response"));
  }
  return {};
}

AppResult<void> run_worker_command(const cli::ArgMatches& matches) {
  return run_worker(*matches.value("root"));
}

}  // namespace vantorelle
