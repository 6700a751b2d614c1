#include "commands/worker.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <system_error>
#include <utility>

#include "chained_failure.hpp"
#include "config/loader.hpp"
#include "distributed/finished_job.hpp"
#include "execution/headless_run.hpp"
#include "platform/durable_file.hpp"
#include "platform/read_file.hpp"
#include "platform/standard_streams.hpp"
#include "util/text_file.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kStoredRequestName = "worker-request.json";

// A failed step of a job: the text stored as the response's `error`.
using JobResult = std::expected<void, std::string>;

std::string one_line(const AppError& error) {
  return ChainedError{error.chain()}.one_line();
}

std::string one_line(const CoreError& error) {
  return one_line(AppError::from_core(error));
}

std::string with_cause(std::string phrase, const std::error_code& cause) {
  return one_line(AppError::from_core(CoreError::from_error_code(cause)).with_context(phrase));
}

WorkerResponse failure(const WorkerRequest& request, fs::path reported_dir, std::string error) {
  WorkerResponse response;
  response.job_id = request.job_id;
  response.run_dir = std::move(reported_dir);
  response.error = std::move(error);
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

// What an earlier request in the job directory says: nothing to go on with a run, the job's
// finished result to answer with, or the failure that refuses the request.
std::expected<std::optional<FinishedJob>, std::string> earlier_request(const WorkerRequest& request,
                                                                       const fs::path& job_dir) {
  const fs::path stored_path = job_dir / kStoredRequestName;
  std::error_code status_error;
  (void)fs::status(stored_path, status_error);
  if (status_error) return std::nullopt;  // no stored request, or none that can be looked at
  auto bytes = platform::read_file(stored_path);
  if (!bytes) return std::unexpected(bytes.error().display());
  auto stored = parse_worker_request(*bytes);
  if (!stored) return std::unexpected(stored.error().to_string());
  if (*stored != request) {
    return std::unexpected(
        fmt::format("job '{}' already exists with a different request", request.job_id));
  }
  auto finished = read_finished_job(job_dir);
  if (finished) return std::move(*finished);
  // A crash (or a failed start) after the request was stored but before the log was created
  // leaves no log: that job never started, so it runs again as with an empty log, instead of
  // refusing every retry of it for good.
  const IoError* io = finished.error().io_error();
  if (io != nullptr && io->kind() == IoError::Kind::NotFound) return std::nullopt;
  return std::unexpected(one_line(finished.error()));
}

// The job's specification with the output settings of a worker: everything inside the job
// directory, no live outputs, no archives kept, no console.
void apply_worker_output(OutputConfig& output, const fs::path& job_dir) {
  output.dir = job_dir;
  output.pgn = job_dir / "games.pgn";
  if (output.epd) output.epd = job_dir / "final.epd";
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
  const fs::path reported_dir =
      root / (valid_id ? std::string_view(request.job_id) : "invalid-job");
  const auto fail = [&](std::string error) {
    return failure(request, reported_dir, std::move(error));
  };
  if (request.schema_version != kWorkerSchemaVersion) {
    return fail(fmt::format("unsupported worker request schema {} (want {})",
                            request.schema_version, kWorkerSchemaVersion));
  }
  if (!valid_id) return fail("job_id must contain only ASCII letters, digits, '-' and '_'");
  const std::string root_text = utf8_lossy(root.native());
  std::error_code error;
  fs::create_directories(root, error);
  if (error) return fail(with_cause(fmt::format("creating worker root {}", root_text), error));
  const fs::path canonical_root = fs::canonical(root, error);
  if (error) return fail(with_cause(fmt::format("resolving worker root {}", root_text), error));
  const fs::path job_dir = canonical_root / request.job_id;

  auto earlier = earlier_request(request, job_dir);
  if (!earlier) return fail(std::move(earlier.error()));
  if (*earlier) {
    FinishedJob& job = **earlier;
    return success(request, job_dir, job.games, std::move(job.stop_cause),
                   std::move(job.standings));
  }

  auto config = parse_tournament_config(request.config_toml);
  if (!config) return fail(one_line(config.error()));
  apply_worker_output(config->output, job_dir);
  // Stored only once the directory is locked and prepared, so a request refused before that
  // leaves nothing behind. Written aside and renamed: a torn file would refuse every later
  // identical request.
  const auto store_request = [&](const fs::path& dir) -> AppResult<void> {
    auto stored =
        platform::replace_file_durably(dir / kStoredRequestName, dir / "worker-request.json.tmp",
                                       worker_request_to_pretty_json(request));
    if (!stored) return std::unexpected(AppError(stored.error().display()));
    return {};
  };
  auto outcome = run_tournament_in_dir(std::move(*config), false, store_request);
  if (!outcome) return fail(one_line(outcome.error()));
  return success(request, job_dir, outcome->games, std::move(outcome->stop_cause),
                 std::move(outcome->standings));
}

AppResult<void> run_worker(const fs::path& root) {
  // Only the response may reach standard output, which the dispatcher reads as one document;
  // whatever else would be printed there (a library's diagnostics) goes to standard error.
  auto out = platform::set_aside_standard_output();
  if (!out) {
    return std::unexpected(AppError(out.error().display()).with_context("writing worker response"));
  }
  auto text = platform::read_to_end(STDIN_FILENO);
  if (text && !is_valid_utf8(*text)) {
    text = std::unexpected(invalid_utf8_error());
  }
  if (!text) {
    return std::unexpected(AppError(text.error().display()).with_context("reading worker request"));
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
    return std::unexpected(
        AppError(written.error().display()).with_context("writing worker response"));
  }
  return {};
}

AppResult<void> run_worker_command(const cli::ArgMatches& matches) {
  return run_worker(*matches.value("root"));
}

}  // namespace vantorelle
