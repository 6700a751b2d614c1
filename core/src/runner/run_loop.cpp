#include "runner/run_loop.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/standard_error.hpp"
#include "preflight/preflight_schedule.hpp"
#include "records/epd_writer.hpp"
#include "records/pgn_writer.hpp"
#include "runner/fault_rules.hpp"
#include "runner/game_worker.hpp"
#include "runner/in_flight_jobs.hpp"
#include "runner/job_feeder.hpp"
#include "runner/run_startup.hpp"

namespace vantorelle {
namespace {

constexpr auto kOutcomeWait = std::chrono::milliseconds(100);

enum class BatchEnd { Complete, NoWorkerLeft };

// No more workers than games the run can play at once: the others would only sit idle.
std::size_t worker_count(const TournamentConfig& config, const Scheduler& scheduler) {
  std::uint64_t workers = config.concurrency == 0 ? 1 : config.concurrency;
  if (auto planned = planned_games_by_scheduler(scheduler)) {
    workers = std::min(workers, std::max<std::uint64_t>(*planned, 1));
  }
  return static_cast<std::size_t>(workers);
}

class RunLoop {
 public:
  RunLoop(Tournament tournament, RunSetup setup)
      : t_(std::move(tournament)),
        scheduler_(std::move(setup.scheduler)),
        identities_(setup.identities) {
    const std::size_t workers = worker_count(t_.config, scheduler_);
    auto [job_sender, job_receiver] = make_bounded_channel<GameJob>(2 * workers);
    auto [outcome_sender, outcome_receiver] = make_unbounded_channel<WorkerOutcome>();
    jobs_ = std::move(job_sender);
    queued_jobs_ = job_receiver;
    outcomes_ = std::move(outcome_receiver);
    worker_count_ = workers;
    pending_workers_ = WorkerContext{t_.config,
                                     t_.participants,
                                     std::move(job_receiver),
                                     std::move(outcome_sender),
                                     std::move(setup.books),
                                     std::move(setup.tablebase),
                                     t_.control,
                                     std::move(setup.pool),
                                     t_.bus,
                                     0,
                                     std::move(setup.identities)};
    pending_workers_->resident = setup.resident;
    pending_workers_->armageddon_clock = t_.armageddon_clock;
  }
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;
  // Reached with workers still running only when the run failed: a paused gate would keep the
  // feeder and the workers from ever seeing the closed channel.
  ~RunLoop() {
    if (!workers_.empty()) t_.control.open_pause_gate();
    shut_down();
    identities_->settle(EngineIdentities::kSettleGrace);
  }

  Result<TournamentOutcome> run();

 private:
  Result<void> start_workers();
  Result<void> batch_loop();
  bool halted();
  void complete_if_nothing_left();
  void award_byes();
  void warn_of_pairing(const Batch& batch);
  void stop_from_control();
  TournamentOutcome stop_for_start_failure();
  Result<void> absorb_logged(Batch& batch);
  Result<BatchEnd> dispatch(std::vector<GameJob> jobs);
  Result<BatchEnd> receive_batch(std::future<std::uint64_t>& feeder);
  Result<bool> handle_outcome(WorkerOutcome outcome);
  bool replay_voided(const GameRecord& record);
  Result<void> record_played(const FinishedGame& game);
  // Whether the engine of that participant reports its scores from White's point of view.
  bool reports_from_white(std::string_view name) const;
  void apply_fault_rules(const RecordedGameInput& input, std::uint64_t game_number);
  void close_jobs();
  void shut_down();

  Tournament t_;
  Scheduler scheduler_;
  std::shared_ptr<EngineIdentities> identities_;
  std::optional<TournamentState> state_;
  std::optional<Sender<GameJob>> jobs_;
  std::optional<Receiver<GameJob>> queued_jobs_;  // for throwing away what was never taken
  std::optional<Receiver<WorkerOutcome>> outcomes_;
  std::optional<WorkerContext> pending_workers_;  // the template each worker is copied from
  std::size_t worker_count_ = 1;
  std::vector<std::thread> workers_;
  std::future<std::uint64_t> feeder_;
  std::vector<RoundResult> results_;
  std::size_t unplayed_ = 0;    // games of the last batch sent out and not yet recorded
  bool schedule_done_ = false;  // the scheduler has no game left
  std::optional<CoreError> failure_;
  std::optional<std::string> unstarted_engine_;  // the failure is this engine's start
  std::shared_ptr<InFlightJobs> in_flight_ = std::make_shared<InFlightJobs>();
};

Result<void> RunLoop::start_workers() {
  WorkerContext context = std::move(*pending_workers_);
  pending_workers_.reset();
  try {
    // The last worker takes the template itself: a copy holds the whole configuration and every
    // participant's profile.
    for (std::size_t i = 0; i < worker_count_; ++i) {
      WorkerContext own = i + 1 < worker_count_ ? context : std::move(context);
      own.index = i;
      workers_.emplace_back(game_worker_thread, std::move(own));
    }
  } catch (const std::system_error& e) {
    return std::unexpected(CoreError::from_error_code(e.code()));
  }
  // Only the workers hold the job receiver and the outcome sender from here on, so the outcome
  // channel ends once every worker has ended.
  return {};
}

Result<TournamentOutcome> RunLoop::run() {
  if (auto started = start_workers(); !started) return std::unexpected(started.error());
  const std::vector<std::string> names = participant_names(t_);
  state_.emplace(new_tournament_state(t_.config, names, t_.bus, run_pgn_context(t_.config)));
  if (auto looped = batch_loop(); !looped) return std::unexpected(looped.error());
  // The digests go on while the engines quit: their grace counts from the last game.
  const auto games_over = std::chrono::steady_clock::now();
  shut_down();
  // Before the end is published, whatever made the run end.
  identities_->settle(games_over + EngineIdentities::kSettleGrace -
                      std::chrono::steady_clock::now());
  // The scheduler decided the encounters of the results replayed from a log too, so a resumed
  // run ends with the same list.
  state_->decided_encounters = scheduler_.decided_encounters();
  if (failure_ && unstarted_engine_) return stop_for_start_failure();
  if (failure_) return std::unexpected(std::move(*failure_));
  if (t_.control.stop_requested() && state_->stop_cause == kCompletedStopCause && !schedule_done_) {
    stop_from_control();
  }
  return finish_tournament(std::move(*state_));
}

// An engine that cannot start leaves its game unplayed and the run open: once the engine starts,
// `resume` plays that game and the rest. The games played are reported as any stop's are.
TournamentOutcome RunLoop::stop_for_start_failure() {
  const std::optional<std::uint64_t> planned = planned_games_by_scheduler(scheduler_);
  TournamentOutcome outcome = leave_tournament_open(std::move(*state_), "engine-failure");
  outcome.start_failure = EngineStartFailure{std::move(*unstarted_engine_), std::move(*failure_)};
  outcome.planned_games = planned;
  return outcome;
}

void RunLoop::stop_from_control() {
  state_->stop_cause = t_.control.current_stop_cause().value_or(std::string(kOperatorStopCause));
}

Result<void> RunLoop::batch_loop() {
  for (;;) {
    // A stopped run plays no further round: building it would award its byes, and a bye of a
    // round never played would change the standings the run ends with.
    if (halted()) {
      complete_if_nothing_left();
      return {};
    }
    auto batch = scheduler_.next_batch(results_);
    if (!batch) return std::unexpected(std::move(batch.error()));
    if (!*batch) {
      warn_of_pairing({});
      schedule_done_ = true;
      return {};
    }
    results_.clear();
    award_byes();
    warn_of_pairing(**batch);
    auto absorbed = absorb_logged(**batch);
    if (!absorbed) return std::unexpected(std::move(absorbed.error()));
    if (t_.control.halted()) return {};
    if ((*batch)->empty()) continue;
    auto ended = dispatch(std::move(**batch));
    if (!ended) return std::unexpected(std::move(ended.error()));
    if (*ended == BatchEnd::NoWorkerLeft) return {};
  }
}

bool RunLoop::halted() {
  if (t_.control.stop_requested()) {
    stop_from_control();
    t_.control.halt();
  }
  return t_.control.halted() || failure_.has_value();
}

// An operator's stop that came while the last games were played leaves nothing to continue: the
// tournament is complete, not paused. The scheduler is asked for more only when every game sent
// out was recorded; its answer is used for nothing else.
void RunLoop::complete_if_nothing_left() {
  if (state_->stop_cause != kOperatorStopCause || failure_ || unplayed_ > 0) return;
  auto next = scheduler_.next_batch(results_);
  if (!next || *next) return;
  warn_of_pairing({});
  schedule_done_ = true;
  state_->stop_cause = std::string(kCompletedStopCause);
}

void RunLoop::award_byes() {
  for (const ByeRecord& bye : scheduler_.take_pending_byes()) {
    ByeEvent event = ByeEvent::Publish;
    if (bye.participant < t_.participants.size() &&
        t_.awarded_byes.contains({bye.round, t_.participants[bye.participant].name})) {
      event = ByeEvent::AlreadyLogged;
    }
    award_bye(*state_, bye, event);
  }
}

// What gave way in pairing the round the batch begins (or, with no batch, in the rounds the
// schedule ended with) goes to standard error and into the log, once: a resumed run pairs the
// rounds of its log again, and a warning the log holds, or one of a round with a game in the log,
// was said when the round was first paired.
void RunLoop::warn_of_pairing(const Batch& batch) {
  std::vector<std::string> warnings = scheduler_.take_pairing_warnings();
  if (warnings.empty()) return;
  const bool logged = std::ranges::any_of(
      batch, [&](const GameJob& job) { return t_.finished_games.contains(job.game); });
  if (logged) return;
  std::erase_if(warnings, [&](const std::string& warning) {
    return !t_.logged_pairing_warnings.insert(warning).second;
  });
  for (std::string& warning : warnings) {
    platform::write_standard_error(fmt::format("warning: {}\n", warning));
    t_.bus->emit_event(OperatorAction{.action = "pairing-warning", .reason = std::move(warning)});
  }
}

// Records the batch's games that the log of an interrupted run shows finished and leaves the
// others in the batch.
Result<void> RunLoop::absorb_logged(Batch& batch) {
  if (t_.finished_games.empty()) return {};
  Batch to_play;
  for (GameJob& job : batch) {
    auto logged = t_.finished_games.find(job.game);
    if (logged == t_.finished_games.end()) {
      to_play.push_back(std::move(job));
      continue;
    }
    const LoggedGame& g = logged->second;
    RecordedGameInput input = logged_game_input(g);
    // The schedule knows the game's kind, also where the log (of an earlier version) does not say.
    input.armageddon = job.kind == JobKind::Armageddon;
    auto result = record_game(*state_, input, t_.control);
    if (!result) return std::unexpected(std::move(result.error()));
    results_.push_back(*result);
  }
  batch = std::move(to_play);
  return {};
}

Result<BatchEnd> RunLoop::dispatch(std::vector<GameJob> jobs) {
  identities_->read_ahead();
  unplayed_ = jobs.size();
  try {
    feeder_ = std::async(std::launch::async, feed_tracked_batch_thread, *jobs_, std::move(jobs),
                         t_.control, t_.config.wait, in_flight_);
  } catch (const std::system_error& e) {
    return std::unexpected(CoreError::from_error_code(e.code()));
  }
  auto ended = receive_batch(feeder_);
  in_flight_->clear();
  return ended;
}

Result<BatchEnd> RunLoop::receive_batch(std::future<std::uint64_t>& feeder) {
  std::uint64_t received = 0;
  std::uint64_t expected = 0;
  std::uint64_t early_replays = 0;
  bool feeder_joined = false;
  for (;;) {
    // The feeder is looked at before every wait, not only when one times out: once the last
    // outcome is in, a batch whose jobs were all sent ends at once instead of after a wait for an
    // outcome that cannot come.
    if (!feeder_joined && feeder.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
      expected = early_replays + feeder.get();
      feeder_joined = true;
      early_replays = 0;
    }
    if (feeder_joined && received >= expected) return BatchEnd::Complete;
    auto outcome = outcomes_->recv_for(kOutcomeWait);
    if (!outcome && outcome.error() == RecvError::Disconnected) return BatchEnd::NoWorkerLeft;
    if (!outcome) {
      if (t_.control.stop_requested() || t_.control.halted()) {
        // Jobs still queued will never be played and idle workers would wait for more: closing
        // the channel ends every worker once its game is over, which ends the batch. A feeder
        // still waiting out `wait` is woken first, to see the flags and end.
        if (feeder_joined) {
          close_jobs();
        } else {
          t_.control.wake_gate_waiters();
        }
      }
      continue;
    }
    ++received;
    auto replayed = handle_outcome(std::move(*outcome));
    if (!replayed) return std::unexpected(std::move(replayed.error()));
    if (*replayed) ++(feeder_joined ? expected : early_replays);
  }
}

// Whether a voided game was sent again.
Result<bool> RunLoop::handle_outcome(WorkerOutcome outcome) {
  if (auto* failed = std::get_if<FailedGame>(&outcome)) {
    if (!failure_) {
      failure_ = std::move(failed->error);
      unstarted_engine_ = std::move(failed->unstarted_engine);
    }
    t_.control.halt();
    return false;
  }
  const FinishedGame& finished = std::get<FinishedGame>(outcome);
  if (finished.record.result.reason == Termination::Voided) return replay_voided(finished.record);
  in_flight_->forget(finished.record.setup.game);
  if (auto recorded = record_played(finished); !recorded) {
    return std::unexpected(std::move(recorded.error()));
  }
  if (unplayed_ > 0) --unplayed_;
  return false;
}

bool RunLoop::replay_voided(const GameRecord& record) {
  const std::uint64_t game = record.setup.game;
  t_.control.take_game_request(game);
  t_.bus->emit_event(
      OperatorAction{"void-replay", game, std::nullopt, record.result.detail.value_or("voided")});
  auto job = in_flight_->take(game);
  if (t_.control.stop_requested() || t_.control.halted()) return false;
  if (!job || !jobs_) return false;
  in_flight_->add(*job);
  if (jobs_->send(*job)) return true;
  in_flight_->forget(game);
  return false;
}

Result<void> RunLoop::record_played(const FinishedGame& game) {
  const GameRecord& record = game.record;
  const RecordedGameInput input{.white = record.white,
                                .black = record.black,
                                .pair = record.setup.pair,
                                .result = record.result,
                                .round = record.setup.round,
                                .plies = static_cast<std::uint32_t>(record.moves.size()),
                                .fresh = true,
                                .armageddon = record.setup.armageddon};
  auto result = record_game(*state_, input, t_.control);
  if (!result) return std::unexpected(std::move(result.error()));
  const bool recorded = record.logged && record_files_take_game(t_.config, record.result);
  if (state_->pgn_path && recorded) {
    state_->pgn_header.white_pov = {reports_from_white(record.white),
                                    reports_from_white(record.black)};
    if (auto written = append_pgn_game(*state_->pgn_path, state_->pgn_header, record); !written) {
      return written;
    }
  }
  if (state_->epd_path && recorded) {
    if (auto written = epd_result_line(*state_->epd_path, record); !written) return written;
  }
  publish_snapshot_if_due(*state_);
  results_.push_back(*result);
  apply_fault_rules(input, record.setup.game);
  return {};
}

bool RunLoop::reports_from_white(std::string_view name) const {
  auto index = state_->name_index.find(name);
  return index != state_->name_index.end() && t_.participants[index->second].whitepov;
}

void RunLoop::apply_fault_rules(const RecordedGameInput& input, std::uint64_t game_number) {
  auto action = fault_limit_action(*state_, input, game_number, t_.config.max_crashes);
  if (action && action->engine && !t_.control.withdrawal_reason(*action->engine)) {
    t_.control.withdraw_engine(*action->engine, action->reason);
    t_.bus->emit_event(std::move(*action));
  }
  stop_on_engine_failure(t_.control, *t_.bus, input, game_number, t_.config.recover);
}

void RunLoop::close_jobs() {
  if (jobs_) jobs_->close();
}

// Ends the job channel, throws away what is still queued in it, and waits for the feeder and
// every worker; a worker finishes the game it is playing and quits its engines.
void RunLoop::shut_down() {
  t_.control.halt();
  t_.control.wake_gate_waiters();  // a feeder waiting out `wait` between two jobs
  close_jobs();
  if (queued_jobs_) {
    while (queued_jobs_->try_recv()) {
    }
  }
  if (feeder_.valid()) feeder_.wait();
  jobs_.reset();
  queued_jobs_.reset();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
  outcomes_.reset();
}

}  // namespace

Result<TournamentOutcome> run_tournament(Tournament tournament) {
  auto setup = start_run(tournament);
  if (!setup) return std::unexpected(std::move(setup.error()));
  RunLoop loop(std::move(tournament), std::move(*setup));
  return loop.run();
}

}  // namespace vantorelle
