#include "commands/dispatch.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "config/loader.hpp"
#include "config/toml_writer.hpp"
#include "config/validation.hpp"
#include "console.hpp"
#include "distributed/dispatch_plan.hpp"
#include "distributed/shard_runner.hpp"
#include "json_report.hpp"
#include "platform/interrupts.hpp"
#include "platform/process_id.hpp"
#include "preflight/preflight.hpp"
#include "preflight_text.hpp"
#include "shell_word.hpp"
#include "util/text.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

uint64_t unix_nanos() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  return nanos < 0 ? 0 : static_cast<uint64_t>(nanos);
}

struct LoadedMatch {
  TournamentConfig spec;
  std::array<std::string, 2> engines;  // the first is the anchor of the aggregate
  std::vector<WorkerSpec> workers;
};

AppResult<LoadedMatch> load_match(const DispatchRequest& request) {
  if (request.worker_specs.empty()) {
    return std::unexpected(AppError("dispatch needs at least one --worker-spec"));
  }
  auto spec = context_loading_path(load_tournament_config(request.config), request.config);
  if (!spec) return std::unexpected(std::move(spec.error()));
  if (auto checked = check_dispatchable(*spec); !checked) {
    return std::unexpected(AppError(std::move(checked.error())));
  }
  auto profiles = validate_engine_tournament(*spec);
  if (!profiles) return std::unexpected(AppError::from_core(profiles.error()));
  // A dispatchable match has exactly two engines.
  LoadedMatch match{std::move(*spec), {(*profiles)[0].name, (*profiles)[1].name}, {}};
  for (const auto& path : request.worker_specs) {
    auto worker = load_worker_spec_file(path);
    if (!worker) return std::unexpected(std::move(worker.error()));
    match.workers.push_back(std::move(*worker));
  }
  return match;
}

// One shard's thread and what it hands back.
struct ShardSlot {
  std::optional<ShardRun> run;
  bool panicked = false;
  std::jthread thread;
};

// Text from a worker or a spec as the report shows it: on one line, without anything a terminal
// would obey, and cut when long.
std::string shown(std::string_view text) {
  constexpr size_t kShownBytes = 2000;
  return escape_control_characters(cut_long_text(text, kShownBytes));
}

// How a shard's exchange ended, in a few words.
std::string shard_outcome(const ShardRun& run, uint32_t games_requested) {
  if (!run.result) return fmt::format("no answer after {} attempt(s)", run.attempts);
  const WorkerResponse& response = *run.result;
  if (response.error) return "its worker reported a failed job";
  ShardRecord record;
  record.games_requested = games_requested;
  record.response = response;
  return fmt::format("{}, {} of {} games", shard_complete(record) ? "complete" : "incomplete",
                     response.games, games_requested);
}

// The shards' progress as the interrupt handler reads it, from another thread than theirs, and the
// stop that the handler makes: once stopped, the progress stays as the stop said it, no worker is
// started and nothing more is said of the run but the stop.
class DispatchWatch {
 public:
  DispatchWatch(std::vector<ShardProgress> shards, std::string continuation)
      : shards_(std::move(shards)), continuation_(std::move(continuation)) {}

  void set(size_t shard, ShardProgress::State state, std::string outcome = {}) {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    shards_[shard].state = state;
    shards_[shard].outcome = std::move(outcome);
  }

  // The shards' threads stop once this is requested.
  std::stop_token stop_token() const { return stop_.get_token(); }

  // A retry is said as it happens, so that a worker that keeps failing is seen long before the
  // report; never after the stop.
  void say_retry(std::string_view job_id, const RetryNotice& retry) const {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    print_err(fmt::format("shard {}: attempt {} of {} failed, trying again in {} ms: {}\n", job_id,
                          retry.failed_attempt, retry.attempts_allowed, retry.pause.count(),
                          shown(retry.failure.one_line())));
  }

  // Stops the dispatch, unless its report is already being given: the progress as of now is
  // what the stop says, and every running worker is sent SIGTERM before this returns. Returns the
  // stop's text.
  std::string stop() {
    std::string text;
    bool stopping = false;
    {
      std::lock_guard lock(mutex_);
      text = render_interrupted_dispatch(shards_, continuation_);
      stopping = !reported_ && !stopped_;
      if (!reported_) stopped_ = true;
    }
    if (stopping) stop_.request_stop();
    return text;
  }

  // The report may be given: false once the dispatch was stopped, whose stop then ends the
  // process.
  bool claim_report() {
    std::lock_guard lock(mutex_);
    if (!stopped_) reported_ = true;
    return reported_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<ShardProgress> shards_;
  std::string continuation_;
  bool stopped_ = false;
  bool reported_ = false;
  std::stop_source stop_;
};

// The status of a dispatch ended by a signal, as of a run ended by a second Ctrl-C.
constexpr int kInterruptedStatus = 130;

// A signal ends the dispatch, saying what it stops and how to go on, on the operator's terminal
// when the console's reader went with the same Ctrl-C (`2>&1 | tee`). Its workers are sent SIGTERM
// first, so that none starts another game while the console's reader is waited for; the child
// guard kills what is left of them after the grace as the process ends, which also frees a Slurm
// job. Without an interrupt listener the signal keeps its default action.
void stop_on_interrupt(std::shared_ptr<DispatchWatch> watch) {
  (void)platform::set_interrupt_handler([watch = std::move(watch)] {
    print_last_interrupt_notice(watch->stop());
    platform::exit_immediately(kInterruptedStatus);
  });
}

// A stopped dispatch says nothing after its stop: the interrupt's handler ends the process.
[[noreturn]] void await_the_stops_end() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

void start_shard(ShardSlot& slot, WorkerSpec worker, WorkerRequest request,
                 ShardExpectation expected, std::shared_ptr<const DispatchWatch> watch,
                 const std::function<void(const ShardRun&)>& ended) {
  slot.thread = std::jthread([&slot, worker = std::move(worker), request = std::move(request),
                              expected = std::move(expected), watch = std::move(watch), ended] {
    try {
      slot.run = run_shard_on_worker(
          worker, request, expected,
          [&](const RetryNotice& retry) { watch->say_retry(request.job_id, retry); },
          watch->stop_token());
      ended(*slot.run);
    } catch (...) {
      slot.panicked = true;
    }
  });
}

}  // namespace

cli::CommandSpec dispatch_command_spec() {
  return {"dispatch",
          "Shard a fixed two-engine match across explicit worker commands",
          {{.id = "config",
            .value_name = "CONFIG",
            .help = "Tournament configuration to split",
            .type = cli::ValueType::Path,
            .required = true},
           {.id = "worker_specs",
            .long_name = "worker-spec",
            .value_name = "WORKER_SPECS",
            .help = "Worker TOML spec; repeat to use workers in parallel",
            .takes = cli::Takes::SeveralValues,
            .type = cli::ValueType::Path,
            .required = true},
           {.id = "job",
            .long_name = "job",
            .value_name = "JOB",
            .help = "Portable job prefix used by every shard"},
           {.id = "json",
            .long_name = "json",
            .help = "Emit the stable versioned controller report as JSON",
            .takes = cli::Takes::Flag}}};
}

AppResult<DispatchReport> run_dispatch(const DispatchRequest& request) {
  auto match = load_match(request);
  if (!match) return std::unexpected(std::move(match.error()));
  const uint32_t pid = platform::current_process_id();
  const uint64_t base_seed = dispatch_base_seed(match->spec.seed, unix_nanos(), pid);
  std::string job;
  if (request.job) {
    auto prefix = job_prefix_from_option(*request.job);
    if (!prefix) return std::unexpected(AppError(std::move(prefix.error())));
    // Two --job values can come to one name once the other characters are dropped: say which
    // name the shards get, so that a clash with another job is seen.
    if (*prefix != *request.job) {
      print_err(
          fmt::format("note: --job '{}' is used as '{}' (only ASCII letters, digits, '-' "
                      "and '_' are kept, at most 80)\n",
                      shown(*request.job), *prefix));
    }
    job = std::move(*prefix);
  } else {
    job = default_job_prefix(unix_nanos(), pid);
  }
  auto plans = plan_shards(match->spec, match->workers.size(), base_seed, job);
  if (!plans) return std::unexpected(AppError(std::move(plans.error())));
  // The workers pass the whole preflight on their machines; what the specification alone warns of
  // is said here, once, before any shard plays.
  print_preflight_warnings(specification_warnings(match->spec));

  std::vector<ShardProgress> progress;
  for (size_t i = 0; i < plans->size(); ++i) {
    progress.push_back({(*plans)[i].job_id, match->workers[i].name});
  }
  const std::optional<uint64_t> seed_to_add =
      match->spec.seed ? std::nullopt : std::optional(base_seed);
  auto watch = std::make_shared<DispatchWatch>(std::move(progress),
                                               dispatch_continuation(request, job, seed_to_add));
  stop_on_interrupt(watch);

  // Shards start as soon as their request is ready; leaving this scope joins every thread, also
  // after a failure to prepare a later shard.
  std::vector<ShardSlot> slots(plans->size());
  for (size_t i = 0; i < plans->size(); ++i) {
    auto toml = tournament_config_to_toml(shard_config(match->spec, (*plans)[i]));
    if (!toml) return std::unexpected(AppError::from_core(toml.error()));
    const uint32_t games = (*plans)[i].games;
    auto ended = [watch, i, games](const ShardRun& run) {
      watch->set(i, ShardProgress::State::Ended, shard_outcome(run, games));
    };
    try {
      watch->set(i, ShardProgress::State::Running);
      start_shard(slots[i], match->workers[i],
                  WorkerRequest{kWorkerSchemaVersion, (*plans)[i].job_id, std::move(*toml)},
                  ShardExpectation{games, match->engines}, watch, ended);
    } catch (const std::exception& e) {
      return std::unexpected(AppError(fmt::format("could not start a shard thread: {}", e.what())));
    }
  }

  DispatchReport report{.job = std::move(job), .base_seed = base_seed};
  report.aggregate.anchor = match->engines[0];
  for (ShardSlot& slot : slots) slot.thread.join();
  if (!watch->claim_report()) await_the_stops_end();
  for (size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].panicked || !slots[i].run) {
      return std::unexpected(AppError("a controller worker thread panicked"));
    }
    ShardRun& run = *slots[i].run;
    ShardRecord record{.worker = match->workers[i].name,
                       .job_id = (*plans)[i].job_id,
                       .games_requested = (*plans)[i].games,
                       .seed = (*plans)[i].seed,
                       .attempts = run.attempts};
    if (run.result) {
      record.response = std::move(*run.result);
    } else {
      record.transport_error = run.result.error().one_line();
    }
    report.shards.push_back(std::move(record));
  }
  summarise_shards(report);
  return report;
}

std::string render_dispatch_text(const DispatchReport& report) {
  std::string text = report.success ? "DISTRIBUTED RUN COMPLETE\n" : "DISTRIBUTED RUN INCOMPLETE\n";
  text += fmt::format("job: {} \u00b7 base seed: {}\n", report.job, report.base_seed);
  for (const ShardRecord& shard : report.shards) {
    const std::string worker = shown(shard.worker);
    if (!shard.response) {
      text += fmt::format("{}: transport failure after {} attempt(s) \u00b7 {}\n", worker,
                          shard.attempts, shown(shard.transport_error.value_or("unknown error")));
      continue;
    }
    const WorkerResponse& response = *shard.response;
    std::string state = "complete";
    std::string detail;
    if (response.error) {
      state = "failed";
      detail = shown(*response.error);
    } else {
      if (!shard_complete(shard)) {
        state = "incomplete";
        detail = fmt::format("stop cause {} \u00b7 ", shown(response.stop_cause.value_or("none")));
      }
      detail += is_valid_utf8(response.run_dir.native()) ? shown(response.run_dir.native())
                                                         : std::string("run recorded");
    }
    text += fmt::format("{}: {} \u00b7 {}/{} games \u00b7 {} attempt(s) \u00b7 {}\n", worker, state,
                        response.games, shard.games_requested, shard.attempts, detail);
  }
  const DispatchAggregate& a = report.aggregate;
  if (a.wins == 0 && a.losses == 0 && a.draws == 0) {
    // No result to estimate from: a score and an Elo would only be the formula's defaults.
    text += fmt::format("aggregate {}: 0-0-0 \u00b7 no games counted\n", shown(a.anchor));
    return text;
  }
  // Rounded first, so that a difference too small to show is "+0.0", never "-0.0".
  const double elo = std::round(a.elo * 10) / 10 + 0.0;
  text +=
      fmt::format("aggregate {}: {}-{}-{} \u00b7 score {:.2f}% \u00b7 Elo {:+.1f} \u00b1{:.1f}\n",
                  shown(a.anchor), a.wins, a.losses, a.draws, a.score * 100, elo, a.elo_error);
  return text;
}

std::string render_interrupted_dispatch(const std::vector<ShardProgress>& shards,
                                        std::string_view continuation) {
  using State = ShardProgress::State;
  auto list = [&](State state, bool with_outcome) {
    std::string text;
    for (const ShardProgress& shard : shards) {
      if (shard.state != state) continue;
      text += fmt::format("{}{} on '{}'", text.empty() ? "" : ", ", shard.job_id,
                          shown(shard.worker));
      if (with_outcome) text += fmt::format(" ({})", shard.outcome);
    }
    return text.empty() ? std::string("none") : text;
  };
  const auto running = std::ranges::count(shards, State::Running, &ShardProgress::state);
  std::string text =
      running == 0
          ? std::string("\ndispatch stopped by a signal: no worker was running\n")
          : fmt::format(
                "\ndispatch stopped by a signal: stopping the workers of {} running shard(s): {}\n",
                running, list(State::Running, false));
  text += fmt::format("finished shards: {}\n", list(State::Ended, true));
  if (std::ranges::count(shards, State::NotStarted, &ShardProgress::state) > 0) {
    text += fmt::format("not started: {}\n", list(State::NotStarted, false));
  }
  return text + std::string(continuation);
}

std::string dispatch_continuation(const DispatchRequest& request, std::string_view job,
                                  std::optional<uint64_t> seed_to_add) {
  const std::string config = shell_word(request.config.native());
  std::string command = "vantorelle dispatch " + config;
  for (const auto& spec : request.worker_specs) {
    command += " --worker-spec " + shell_word(spec.native());
  }
  command += " --job " + shell_word(job);
  std::string text;
  if (seed_to_add) {
    text = fmt::format(
        "the specification has no seed: add `seed = {}` to {} first, so that every shard is "
        "asked for the same games again\n",
        *seed_to_add, shown(config));
  }
  return text + fmt::format(
                    "continue with: {}\n(finished shards are answered from their jobs, stopped "
                    "ones go on from their event logs)\n",
                    shown(command));
}

AppResult<void> run_dispatch_command(const cli::ArgMatches& matches) {
  DispatchRequest request{.config = *matches.value("config"), .job = matches.value("job")};
  for (const std::string& path : matches.values("worker_specs")) {
    request.worker_specs.emplace_back(path);
  }
  auto report = run_dispatch(request);
  if (!report) return std::unexpected(std::move(report.error()));
  if (matches.flag("json")) {
    auto printed =
        print_json_report([&](json::Writer& w) { return serialize_dispatch_report(w, *report); });
    if (!printed) return printed;
  } else {
    print_out(render_dispatch_text(*report));
  }
  if (!report->success) return std::unexpected(AppError("one or more distributed shards failed"));
  return {};
}

}  // namespace vantorelle
