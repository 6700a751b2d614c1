/*
 * Runs one game worker. run takes a job, waits out pauses, gets a resource lease, plays the game
 * and sends its outcome. play turns withdrawals and unplayable positions into forfeits.
 * prepare_game launches and starts the two engines and builds the opening position. After play,
 * after_game decides which engines to quit. engines_ keeps one engine per participant across
 * games, restart_pending_ marks those lost so their next start is reported as a restart, and idle_
 * picks kept engines to quit for memory.
 */
#include "runner/game_worker.hpp"

#include <fmt/format.h>

#include <optional>
#include <utility>

#include "chess/chess_game.hpp"
#include "engine/engine_start.hpp"
#include "engine/started_programs.hpp"
#include "engine/transcript_name.hpp"
#include "game_loop/game_loop.hpp"
#include "openings/suite.hpp"
#include "platform/standard_error.hpp"
#include "platform/thread_name.hpp"
#include "runner/engine_transcript.hpp"
#include "runner/fault_rules.hpp"
#include "runner/idle_engines.hpp"
#include "runner/job_clock.hpp"
#include "runner/unplayed_game.hpp"

namespace vantorelle {
namespace {

// Starts from the standard position unless the opening gives a FEN, then applies its UCI moves in
// order. A move that does not parse in the current position fails the whole opening, with an error
// naming that move.
Result<ChessGame> opening_position(const Opening& opening) {
  ChessGame game = game_from_startpos();
  if (opening.setup_fen) {
    auto from_fen = game_from_fen(*opening.setup_fen, opening.variant);
    if (!from_fen) return std::unexpected(std::move(from_fen.error()));
    game = std::move(*from_fen);
  }
  for (const std::string& text : opening.moves) {
    auto move = parse_uci_move(game, text);
    if (!move) {
      return std::unexpected(CoreError::opening(
          fmt::format("applying opening move '{}': {}", text, move.error().display())));
    }
    play_move(game, *move);
  }
  return game;
}

// The tournament's game rules are copied in through the GameRules base. Opening info is attached
// only when the opening leaves the start position, through a setup FEN or at least one move.
GameSetup game_setup(const GameJob& job, const TournamentConfig& config) {
  GameSetup setup = GameSetup::at(job.game, job.pair, job.round);
  static_cast<GameRules&>(setup) = game_rules(config);
  setup.armageddon = job.kind == JobKind::Armageddon;
  const Opening& opening = *job.opening;
  if (opening.setup_fen || !opening.moves.empty()) {
    setup.opening = OpeningInfo{opening.index, opening.label, opening.fen, opening.san_line};
  }
  return setup;
}

// Tells whether `side` lost by its own protocol violation, crash or stall. An illegal move is not
// among these, so unlike is_fault_termination it does not by itself make after_game quit the
// engine.
bool faulted(const GameResult& result, Color side) {
  const Termination reason = result.reason;
  return result.loser_at_fault == side &&
         (reason == Termination::ProtocolViolation || reason == Termination::EngineCrash ||
          reason == Termination::EngineStall);
}

class GameWorker {
 public:
  // engines_ and restart_pending_ are indexed by participant. idle_ gets each participant's
  // estimate and the worker's budget, which may be absent.
  explicit GameWorker(WorkerContext context)
      : c_(std::move(context)),
        engines_(c_.participants.size()),
        restart_pending_(c_.participants.size(), false),
        transcript_stems_(transcript_stems(c_.participants)),
        idle_(resident_estimates_mb(c_.participants), c_.resident.worker_budget_mb) {}
  GameWorker(const GameWorker&) = delete;
  GameWorker& operator=(const GameWorker&) = delete;
  // Quits every engine still running, whichever way run returned.
  ~GameWorker() { quit_all(); }

  void run() {
    // Each early return below drops the job just received without sending an outcome for it.
    while (auto job = c_.jobs.recv()) {
      if (!pass_gate()) return;
      auto lease = acquire_resources(c_.pool, demand(job->white), demand(job->black),
                                     *c_.control.stop_flag());
      // The gate is checked again because waiting for the lease can last long enough for a stop or
      // halt to arrive. An empty lease also ends the worker.
      if (!lease || !pass_gate()) return;
      // Said when the game that reuses the first opening starts, not when it was scheduled.
      if (job->wrapped_suite != 0) print_wrap_warning(job->wrapped_suite);
      std::optional<WorkerOutcome> outcome = play(*job, *lease);
      if (!outcome) return;
      if (ends_the_run(*outcome)) c_.control.halt();
      // With a memory limit set, no engine is kept between games. They are all quit before the
      // lease is released, so their memory is gone by the time the pool admits another game.
      if (c_.config.resources.max_memory_mb) quit_all();
      lease.reset();
      // A closed outcome channel means the run loop is gone, so the worker ends.
      if (!c_.outcomes.send(std::move(*outcome))) return;
    }
  }

 private:
  bool may_begin() const { return !c_.control.stop_requested() && !c_.control.halted(); }

  bool pass_gate() {
    c_.control.wait_while_paused();
    return may_begin();
  }

  // A failed game fails the run, and so does an engine fault while `recover` is off.
  bool ends_the_run(const WorkerOutcome& outcome) const {
    // Anything that is not a FailedGame is a FinishedGame, so the std::get below cannot throw.
    if (std::holds_alternative<FailedGame>(outcome)) return true;
    return !c_.config.recover &&
           is_fault_termination(std::get<FinishedGame>(outcome).record.result.reason);
  }

  EngineDemand demand(std::uint64_t participant) const {
    const EngineProfile& profile = c_.participants[participant];
    // This is what the pool must admit for a participant: its profile's memory and thread count.
    return EngineDemand{profile.memory_mb, profile.threads};
  }

  // Nothing when a stop came while the engines were being made ready: the game never began.
  std::optional<WorkerOutcome> play(const GameJob& job, const ResourceLease& lease) {
    const std::string& white = c_.participants[job.white].name;
    const std::string& black = c_.participants[job.black].name;
    auto white_reason = c_.control.withdrawal_reason(white);
    auto black_reason = c_.control.withdrawal_reason(black);
    // A withdrawn player forfeits before any engine is started. Either reason may be empty, and
    // both are passed on.
    if (white_reason || black_reason) {
      return FinishedGame{withdrawal_forfeit(job, c_.participants[job.white],
                                             c_.participants[job.black], white_reason, black_reason,
                                             *c_.bus)};
    }
    const auto failed = [&](CoreError error) {
      return FailedGame{std::move(error).with_context(
          fmt::format("playing game {} ({} vs {})", job.game, white, black))};
    };
    // Cleared for each game, so a failure names only the engine this game could not start.
    unstarted_.reset();
    auto position = prepare_game(job, lease);
    if (!position) {
      FailedGame failure = failed(std::move(position.error()));
      failure.unstarted_engine = std::move(unstarted_);
      return failure;
    }
    // Starting engines takes long enough for a stop to arrive meanwhile, and a stopped run
    // begins no game.
    if (!*position || !pass_gate()) return std::nullopt;
    // Reasons an engine cannot play this position turn the game into a forfeit without play. When
    // unplayable_forfeit gives nothing, the worker sends no outcome and ends.
    if (auto reasons = unplayable_reasons(*engines_[job.white], *engines_[job.black], **position);
        reasons.any()) {
      auto forfeit = unplayable_forfeit(game_setup(job, c_.config), **position,
                                        c_.participants[job.white], c_.participants[job.black],
                                        reasons, *c_.unplayable_notices, c_.control, *c_.bus);
      if (!forfeit) return std::nullopt;
      return FinishedGame{std::move(*forfeit)};
    }
    auto record = play_with_engines(job, std::move(**position));
    if (!record) return failed(std::move(record.error()));
    if (!*record) return std::nullopt;
    return FinishedGame{std::move(**record)};
  }

  // Starts both engines and places them; returns the position the game starts from, or nothing
  // when the run stopped or halted before an engine was to start. The processes of both are
  // launched first (a UCI engine is written its "uci" then), so that they load and answer side
  // by side; the rest of the handshakes follows in turn, White's first, and an engine launched
  // but never started is killed.
  Result<std::optional<ChessGame>> prepare_game(const GameJob& job, const ResourceLease& lease) {
    // Index 0 is White and 1 is Black. launched[i] stays empty for a side whose engine already
    // runs.
    const std::uint64_t sides[] = {job.white, job.black};
    quit_idle_engines(job);
    EnginePtr launched[2];
    for (std::size_t i = 0; i < 2; ++i) {
      const std::uint64_t p = sides[i];
      // Skips a participant whose engine already runs, and skips Black when it is the same
      // participant as White, so one participant is never launched twice.
      if (engines_[p] || (i == 1 && p == sides[0])) continue;
      // Checked before each launch, so no process is launched once a stop or halt is seen.
      if (!pass_gate()) return std::nullopt;
      launched[i] = new_engine(c_.participants[p], transcript_path(p), waits_, c_.engine_notices);
      launched[i]->launch();
    }
    for (std::size_t i = 0; i < 2; ++i) {
      const std::uint64_t p = sides[i];
      // Only engines still to be started pass the gate; an engine already running needs no check.
      if (!engines_[p] && !pass_gate()) return std::nullopt;
      if (auto ready = ensure_engine(p, job.game, std::move(launched[i])); !ready) {
        return std::unexpected(ready.error());
      }
    }
    auto position = opening_position(*job.opening);
    if (!position) return std::unexpected(std::move(position.error()));
    if (auto placed = place_engines(job, lease); !placed) return std::unexpected(placed.error());
    if (job.white == job.black) {
      return std::unexpected(CoreError::config("white == black in schedule"));
    }
    return std::optional<ChessGame>(std::move(*position));
  }

  // Nothing when the run stopped or halted by the time the game was to be announced.
  Result<std::optional<GameRecord>> play_with_engines(const GameJob& job, ChessGame position) {
    // Each side plays with the profile that profile_for_job derives from its participant's, for
    // the job's kind and colour and the armageddon clock.
    const EngineProfile white =
        profile_for_job(c_.participants[job.white], job.kind, Color::White, c_.armageddon_clock);
    const EngineProfile black =
        profile_for_job(c_.participants[job.black], job.kind, Color::Black, c_.armageddon_clock);
    auto record = play_game(game_setup(job, c_.config), std::move(position),
                            GamePlayer{white, *engines_[job.white], c_.books[job.white].get()},
                            GamePlayer{black, *engines_[job.black], c_.books[job.black].get()},
                            c_.tablebase.get(), &c_.control, *c_.bus);
    // Engines are judged only when a record came back; a failed or unannounced game leaves them as
    // they are.
    if (record && *record) {
      after_game(job.white, (*record)->result, Color::White);
      after_game(job.black, (*record)->result, Color::Black);
    }
    return record;
  }

  std::optional<std::filesystem::path> transcript_path(std::uint64_t p) const {
    return engine_transcript_path(c_.config.output, transcript_stems_[p], c_.index);
  }

  // Starts participant `p`'s engine unless it runs: `launched` when given, else a new one.
  Result<void> ensure_engine(std::uint64_t p, std::uint64_t game, EnginePtr launched) {
    // Already running: nothing is started and the identities are not told again.
    if (engines_[p]) return {};
    const EngineProfile& profile = c_.participants[p];
    const auto transcript = transcript_path(p);
    // Falls back to a fresh process when none was launched ahead.
    if (!launched) launched = new_engine(profile, transcript, waits_, c_.engine_notices);
    auto engine = start_engine(std::move(launched), profile, transcript, waits_, c_.engine_notices);
    if (!engine) {
      // Kept so that the FailedGame can name the engine that did not start.
      unstarted_ = profile.name;
      // The event says "restart" when this participant's previous engine was lost after a game,
      // and "start" otherwise.
      c_.bus->emit_event(EngineError{game, profile.name, restart_pending_[p] ? "restart" : "start",
                                     engine.error().display()});
      // An engine's own error names it already.
      if (engine.error().kind() == CoreError::Kind::Engine) {
        return std::unexpected(std::move(engine.error()));
      }
      return std::unexpected(std::move(engine.error())
                                 .with_context(fmt::format("starting engine '{}'", profile.name)));
    }
    engines_[p] = std::move(*engine);
    // Every successful start is handed to the identities, which decide whether it needs recording.
    if (c_.identities) {
      c_.identities->started(p, profile, engines_[p]->own_name(), game,
                             started_programs(profile, engines_[p]->process()));
    }
    // A pending restart is reported as succeeded once and then cleared, so later starts are plain
    // starts.
    if (restart_pending_[p]) {
      c_.bus->emit_event(
          OperatorAction{"automatic-restart", game, profile.name,
                         fmt::format("{}: restart succeeded before game {}", profile.name, game)});
      restart_pending_[p] = false;
    }
    return {};
  }

  Result<void> place_engines(const GameJob& job, const ResourceLease& lease) {
    // With no CPUs in the lease, no affinity is set at all. Black is pinned only when the lease
    // gives it CPUs of its own.
    if (lease.cpus().empty()) return {};
    if (auto placed = engines_[job.white]->set_affinity(lease.white_cpus()); !placed) {
      return placed;
    }
    if (lease.black_cpus().empty()) return {};
    return engines_[job.black]->set_affinity(lease.black_cpus());
  }

  void after_game(std::uint64_t p, const GameResult& result, Color side) {
    if (!engines_[p]) return;
    // An engine is lost when its process died or it faulted by protocol, crash or stall. A lost
    // engine is quit and marked so that its next start reports a restart. A healthy engine is kept
    // unless its profile restarts it after every game.
    const bool lost = !engines_[p]->is_alive() || faulted(result, side);
    if (lost) restart_pending_[p] = true;
    if (lost || c_.participants[p].restart == RestartMode::On) quit_engine(p);
  }

  // Makes room for the engines the game starts, within the worker's share of memory.
  void quit_idle_engines(const GameJob& job) {
    std::vector<bool> running(engines_.size());
    for (std::size_t p = 0; p < engines_.size(); ++p) running[p] = engines_[p] != nullptr;
    // to_quit also stamps both players as played now, so it must be called once per game, even
    // when nothing is quit.
    const std::vector<std::uint64_t> idle = idle_.to_quit(running, job.white, job.black);
    if (idle.empty()) return;
    // The note is written to standard error once per run, because every worker shares the
    // context's once_flag.
    std::call_once(*c_.idle_quit_told,
                   [&] { platform::write_standard_error(idle_quit_note(c_.resident)); });
    // Every chosen engine is sent quit first, then each is quit and dropped, so all of them get
    // the request before any is waited on.
    for (std::uint64_t p : idle) engines_[p]->send_quit();
    for (std::uint64_t p : idle) quit_engine(p);
  }

  void quit_engine(std::uint64_t p) {
    engines_[p]->quit();
    engines_[p].reset();
  }

  void quit_all() {
    // Same two steps as for idle engines: quit is sent to all, then each is quit and its slot
    // emptied.
    for (const EnginePtr& engine : engines_) {
      if (engine) engine->send_quit();
    }
    for (std::uint64_t p = 0; p < engines_.size(); ++p) {
      if (engines_[p]) quit_engine(p);
    }
  }

  WorkerContext c_;
  // Every engine of this worker: waiting for the one that is to move reads the others' output.
  std::shared_ptr<EngineWaitSet> waits_ = EngineWaitSet::create();
  std::vector<EnginePtr> engines_;
  std::vector<bool> restart_pending_;
  const std::vector<std::string> transcript_stems_;  // per participant
  std::optional<std::string> unstarted_;  // the engine the game being prepared could not start
  IdleEngines idle_;
};

}  // namespace

void game_worker_thread(WorkerContext context) {
  // Names the thread "worker-N" after its index. The worker's destructor quits its engines once
  // run returns.
  platform::set_current_thread_name(fmt::format("worker-{}", context.index));
  GameWorker worker(std::move(context));
  worker.run();
}

}  // namespace vantorelle
