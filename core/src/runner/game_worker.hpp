// The game worker: one thread of a run that takes games from the job channel, gets each admitted
// by the resource pool, plays it with its own engine processes and sends one outcome per game.
//
// A worker keeps one engine per participant running from game to game, and quits it only when
// it died, faulted, its profile restarts it after every game, or a memory budget is set; without
// one, it quits idle engines before starting others when what it keeps would exceed its share of
// the machine's memory (host/resident_engines.hpp). Engines
// are started on the worker's thread, which outlives them, so the processes' parent-death signal
// stays bound to a living thread. A stop (or a halt of the run) seen before a game begins, up to
// the moment it is announced, drops that game and ends the worker; no engine starts once it is
// seen, and a game begun is played to its end. A game that one of its started engines cannot
// play (see unplayed_game.hpp) is forfeited without play. A worker whose game failed, or whose
// engine faulted while `recover` is off, halts the run itself before it reports the game, so that
// no other worker begins a game or starts an engine meanwhile.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "config/engine_profile.hpp"
#include "config/tournament_config.hpp"
#include "engine/engine_notices.hpp"
#include "error.hpp"
#include "events/event_bus.hpp"
#include "host/resident_engines.hpp"
#include "openings/polyglot.hpp"
#include "records/game_record.hpp"
#include "run_control/control.hpp"
#include "runner/engine_identities.hpp"
#include "runner/job_clock.hpp"
#include "runner/resource_pool.hpp"
#include "runner/unplayed_game.hpp"
#include "scheduler/game_job.hpp"
#include "tablebase/tablebase.hpp"
#include "util/channel.hpp"

namespace vantorelle {

// A game the worker finished: played, or forfeited because of a withdrawal or because an engine
// cannot play it.
// Its setup says whether it is an armageddon game.
struct FinishedGame {
  GameRecord record;
};

// The error that stopped a job, under a phrase naming the game and its engines.
struct FailedGame {
  CoreError error;
  std::optional<std::string> unstarted_engine{};  // the engine of the game that could not start
};

using WorkerOutcome = std::variant<FinishedGame, FailedGame>;

// Everything one worker needs; the configuration and profiles are its own copies, the rest is
// shared.
struct WorkerContext {
  TournamentConfig config;
  std::vector<EngineProfile> participants;
  Receiver<GameJob> jobs;
  Sender<WorkerOutcome> outcomes;
  std::vector<std::shared_ptr<const PolyglotBook>> books;  // per participant, may be empty
  std::shared_ptr<const TablebaseHandle> tablebase;        // empty without tablebases
  RunControl control;
  std::shared_ptr<ResourcePool> pool;
  std::shared_ptr<EventBus> bus;
  std::uint64_t index = 0;
  std::shared_ptr<EngineIdentities> identities;  // records each engine's first start of the pass
  // Made with the context the workers are copied from, so that all of them share it: an engine's
  // unplayable games are told once a run.
  std::shared_ptr<UnplayableNotices> unplayable_notices = std::make_shared<UnplayableNotices>();
  // Shared the same way: an engine's warnings are said once a run, however many workers start it.
  std::shared_ptr<EngineNotices> engine_notices = std::make_shared<EngineNotices>();
  // The bound on the engines each worker keeps between games; by default every one is kept.
  ResidentEngines resident{};
  // What the armageddon games give each side.
  ArmageddonClock armageddon_clock{};
  // Shared like the notices above: the first idle engine quit for the bound is told once a run.
  std::shared_ptr<std::once_flag> idle_quit_told = std::make_shared<std::once_flag>();
};

// Runs until the job channel is closed and empty, a stop is seen, or the run loop is gone.
void game_worker_thread(WorkerContext context);

}  // namespace vantorelle
