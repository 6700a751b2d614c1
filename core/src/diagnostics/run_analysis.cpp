/*
 * Folds a run's logged events, in log order, into one RunAnalysis seen from the anchor, then
 * writes it as JSON. `add` stamps the wall clock and hands each event to the matching `on`
 * overload; event types without one are skipped, and the finishing event is handled inline.
 * Per-game search sums live in `anchor_games_` from a game's start until its end. Pairs holding a
 * time loss wait in a set until their pair completes. `finish` derives the tallies, score, Elo,
 * LOS, nps and depth from a copy, so it goes after the last `add` and may be called again. Free
 * predicates read how the run ended.
 */
#include "diagnostics/run_analysis.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "config/enums.hpp"
#include "platform/path_text.hpp"
#include "util/saturating.hpp"

namespace vantorelle {
namespace {

// Only a log that never announces its event keeps this; a tournament_started overwrites it.
constexpr std::string_view kDefaultEventName = "Tournament";

MeanScore wdl_mean_score(const WdlCounts& wdl) {
  return game_mean_score(wdl.wins, wdl.losses, wdl.draws);
}

// The pentanomial slot of the points the anchor made in one pair: twice them, rounded half away
// from zero, within 0..4; a value that is not a number counts as 0.
size_t pair_slot(double points) {
  // Worked values: 1.5 points gives 3, so slot 3; 0.25 gives 0.5, which rounds to 1; 2.4 gives
  // 4.8, which rounds to 5 and is clamped to slot 4.
  double twice = std::round(2.0 * points);
  if (std::isnan(twice)) return 0;
  return static_cast<size_t>(std::clamp(twice, 0.0, 4.0));
}

// An unterminated game counts nowhere; a decisive one is a win or a loss by comparing the winning
// colour with the anchor's.
void count_result(WdlCounts& wdl, GameOutcome outcome, Color anchor) {
  if (outcome == GameOutcome::Draw) {
    ++wdl.draws;
  } else if (outcome != GameOutcome::Unterminated) {
    const Color winner = outcome == GameOutcome::WhiteWins ? Color::White : Color::Black;
    ++(winner == anchor ? wdl.wins : wdl.losses);
  }
}

// The score of these games, over their pairs when the anchor completed any.
ScoreSample sample_of(const WdlCounts& wdl, const Pentanomial& pairs) {
  // The game count comes from the tally, and the 0.5 score is always replaced below.
  ScoreSample sample{wdl.wins + wdl.losses + wdl.draws, wdl, {}, 0.5};
  if (pairs.pairs() > 0) {
    sample.pentanomial = pairs;
    sample.score = pentanomial_mean_score(pairs).score;
  } else {
    sample.score = wdl_mean_score(wdl).score;
  }
  return sample;
}

// A linear search, fine for the two or so reasons each call passes.
bool is_fault(Termination reason, std::initializer_list<Termination> reasons) {
  return std::ranges::find(reasons, reason) != reasons.end();
}

void write_speed(json::Writer& w, const SpeedStats& speed) {
  w.begin_object();
  w.key("nodes").unsigned_integer(speed.nodes);
  w.key("time_ms").unsigned_integer(speed.time_ms);
  if (speed.nps) w.key("nps").number(*speed.nps);
  w.key("samples").unsigned_integer(speed.samples);
  if (speed.average_depth) w.key("average_depth").number(*speed.average_depth);
  w.end_object();
}

void write_recorded_engine(json::Writer& w, const RecordedEngine& engine) {
  w.begin_object();
  w.key("name").string(engine.name);
  if (engine.sha256) w.key("sha256").string(*engine.sha256);
  if (engine.id_name) w.key("id_name").string(*engine.id_name);
  // Flags are written only when true, so a reader treats a missing key as false.
  if (engine.sha256_varied) w.key("sha256_varied").boolean(true);
  if (!engine.changed_at_games.empty()) {
    // The first change keeps the key it had before every change was named.
    w.key("changed_at_game").unsigned_integer(engine.changed_at_games.front());
    w.key("changed_at_games").begin_array();
    for (uint64_t game : engine.changed_at_games) w.unsigned_integer(game);
    w.end_array();
    w.key("changed_to").begin_array();
    for (const auto& digest : engine.changed_to) {
      if (digest) {
        w.string(*digest);
      } else {
        w.null_value();
      }
    }
    w.end_array();
  }
  if (engine.sha256_given_up) w.key("sha256_given_up").boolean(true);
  if (engine.interpreter) w.key("interpreter").string(*engine.interpreter);
  if (engine.program_unknown) w.key("program_unknown").boolean(true);
  if (engine.command_sha256) w.key("command_sha256").string(*engine.command_sha256);
  if (engine.script_alone) w.key("script_alone").boolean(true);
  w.end_object();
}

}  // namespace

// The run's defaults come from the configuration (seed 0 when it has none); the first
// tournament_started replaces them with what the log announces.
RunAnalyzer::RunAnalyzer(std::filesystem::path run_dir, const TournamentConfig& config,
                         std::string anchor) {
  analysis_.run_dir = std::move(run_dir);
  analysis_.event_name = config.event.value_or(std::string(kDefaultEventName));
  analysis_.format = std::string(spelling(config.format));
  analysis_.anchor = std::move(anchor);
  analysis_.seed = config.seed.value_or(0);
}

void RunAnalyzer::add(const LoggedEvent& event) {
  // The first event fixes the start; every event moves the update time, so it ends on the last
  // one's.
  if (!analysis_.started_ms) analysis_.started_ms = event.wall_ms;
  analysis_.updated_ms = event.wall_ms;
  std::visit(
      [this](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        // Each finishing event overwrites both, so the last one in the log decides whether the run
        // counts as finished.
        if constexpr (std::is_same_v<E, TournamentFinished>) {
          analysis_.stop_cause = e.stop_cause;
          analysis_.finished = ends_tournament(e);
        } else if constexpr (requires { on(e); }) {
          on(e);
        }
      },
      event.event);
}

// Reset at every start, so the stop and start failure kept are those of the run's last pass.
void RunAnalyzer::on(const TournamentStarted& e) {
  // A resumed run announces itself again: its participants stay those of the first start.
  if (!started_seen_) analysis_.participants = e.participants;
  analysis_.stopped_by.reset();
  analysis_.stop_game.reset();
  analysis_.start_failure.reset();
  started_seen_ = true;
  analysis_.event_name = e.name;
  analysis_.format = e.format;
  analysis_.seed = e.seed;
  analysis_.planned_games = e.planned_games;
}

// Only the anchor's games are tracked, so moves of other games are skipped. When the anchor plays
// both sides, white wins.
void RunAnalyzer::on(const GameStarted& e) {
  if (e.white == analysis_.anchor) {
    anchor_games_[e.game] = {Color::White};
  } else if (e.black == analysis_.anchor) {
    anchor_games_[e.game] = {Color::Black};
  }
}

// Saturating sums stick at the largest value instead of wrapping on a very long run.
void add_game_speed(SpeedStats& speed, uint64_t nodes, uint64_t time_ms) {
  ++speed.timed_games;
  speed.game_nodes = saturating_add(speed.game_nodes, nodes);
  speed.game_time_ms = saturating_add(speed.game_time_ms, time_ms);
}

void add_relative_speed(SpeedStats& speed, const GameSearch& anchor, const GameSearch& opponent) {
  add_game(speed.relative,
           {static_cast<double>(anchor.nodes), static_cast<double>(anchor.time_ms),
            static_cast<double>(opponent.nodes), static_cast<double>(opponent.time_ms)},
           {anchor.moves, opponent.moves});
}

// Worked value: 3,000,000 CPU-µs over 1,500 wall-ms gives 3e6 / 1.5e6 = 2.0, two busy threads.
std::optional<double> SearchShare::share() const {
  if (wall_ms == 0) return std::nullopt;
  return static_cast<double>(cpu_us) / (1000.0 * static_cast<double>(wall_ms));
}

// Both sides' CPU and wall time are summed even when a side has no CPU-timed nodes. Speed sums
// need the anchor's nodes, and the paired sums need the opponent's nodes too.
void add_cpu_speed(SpeedStats& speed, const GameSearch& anchor, const GameSearch& opponent) {
  for (auto [share, side] :
       {std::pair{&speed.anchor_share, &anchor}, std::pair{&speed.opponent_share, &opponent}}) {
    share->cpu_us = saturating_add(share->cpu_us, side->cpu_us);
    share->wall_ms = saturating_add(share->wall_ms, side->cpu_wall_ms);
  }
  if (anchor.cpu_nodes == 0) return;
  const auto nodes = static_cast<double>(anchor.cpu_nodes);
  const auto cpu_us = static_cast<double>(anchor.cpu_us);
  add_game(speed.cpu, {nodes, cpu_us}, {anchor.cpu_moves});
  if (opponent.cpu_nodes == 0) return;
  add_game(speed.cpu_relative,
           {nodes, cpu_us, static_cast<double>(opponent.cpu_nodes),
            static_cast<double>(opponent.cpu_us)},
           {anchor.cpu_moves, opponent.cpu_moves});
}

std::optional<double> relative_speed(const SpeedStats& speed) {
  return speed_of(speed.relative);
}

void add_speed_sample(SpeedStats& speed, uint64_t nodes, uint64_t time_ms) {
  ++speed.samples;
  speed.nodes = saturating_add(speed.nodes, nodes);
  speed.time_ms = saturating_add(speed.time_ms, time_ms);
}

// A move counts as timed with nodes and a positive time, and as CPU-timed with nodes and positive
// CPU time; one move may be both. Either side's move feeds its game's sums. Speed samples and
// depths come only from the anchor's moves, a depth even on an untimed move.
void RunAnalyzer::on(const MovePlayed& e) {
  if (!e.eval) return;
  auto game = anchor_games_.find(e.game);
  if (game == anchor_games_.end()) return;
  const bool timed = e.eval->nodes && e.eval->time_ms.value_or(0) > 0;
  const bool cpu_timed = e.eval->nodes && e.eval->cpu_us.value_or(0) > 0;
  const bool anchors_move = game->second.side == e.side;
  GameSearch& search = anchors_move ? game->second.anchor : game->second.opponent;
  if (timed) {
    search.nodes = saturating_add(search.nodes, *e.eval->nodes);
    search.time_ms = saturating_add(search.time_ms, *e.eval->time_ms);
    ++search.moves;
  }
  if (cpu_timed) {
    search.cpu_nodes = saturating_add(search.cpu_nodes, *e.eval->nodes);
    search.cpu_us = saturating_add(search.cpu_us, *e.eval->cpu_us);
    search.cpu_wall_ms = saturating_add(search.cpu_wall_ms, e.ms_used);
    ++search.cpu_moves;
  }
  if (!anchors_move) return;
  if (timed) add_speed_sample(analysis_.speed, *e.eval->nodes, *e.eval->time_ms);
  if (e.eval->depth) {
    depth_sum_ = saturating_add<uint64_t>(depth_sum_, *e.eval->depth);
    ++depth_count_;
  }
}

// The game's searches are folded into the speed sums and its entry erased before the voided check,
// so the map keeps only games still in progress.
void RunAnalyzer::on(const GameEnded& e) {
  // Its searches were real even when the game is voided.
  if (auto game = anchor_games_.find(e.game); game != anchor_games_.end()) {
    const AnchorGame& played = game->second;
    if (played.anchor.time_ms > 0) {
      add_game_speed(analysis_.speed, played.anchor.nodes, played.anchor.time_ms);
    }
    // Only timed moves are summed, so a side with nodes has time as well; one without nodes
    // gives the ratio nothing to stand on.
    if (played.anchor.nodes > 0 && played.opponent.nodes > 0) {
      add_relative_speed(analysis_.speed, played.anchor, played.opponent);
    }
    add_cpu_speed(analysis_.speed, played.anchor, played.opponent);
    anchor_games_.erase(game);
  }
  const GameResult& result = e.result;
  // A voided game counts nowhere below; any other ended game counts in played_games, even one the
  // anchor did not play.
  if (result.reason == Termination::Voided) return;
  ++analysis_.played_games;
  Color anchor;
  if (e.white == analysis_.anchor) {
    anchor = Color::White;
  } else if (e.black == analysis_.anchor) {
    anchor = Color::Black;
  } else {
    return;
  }
  // A time forfeit stays in the full tally but not in the one without time losses. Its pair is
  // marked so the pair's score later skips the pentanomial without time losses.
  const bool lost_on_time = result.reason == Termination::TimeForfeit;
  count_result(analysis_.wdl, result.outcome, anchor);
  if (lost_on_time) {
    pairs_with_time_losses_.insert(e.pair);
    if (result.loser_at_fault && result.loser_at_fault != anchor) {
      ++analysis_.opponent_time_losses;
    }
  } else {
    count_result(wdl_without_time_losses_, result.outcome, anchor);
  }
  // Failures count only when the anchor is named at fault, each reason into its own counter.
  if (result.loser_at_fault == anchor) {
    FailureCounts& failures = analysis_.failures;
    if (result.reason == Termination::TimeForfeit) ++failures.time_losses;
    if (is_fault(result.reason, {Termination::EngineCrash, Termination::EngineStall})) {
      ++failures.crashes;
    }
    if (is_fault(result.reason, {Termination::IllegalMove, Termination::ProtocolViolation})) {
      ++failures.illegal;
    }
  }
}

// `points_first` is what the first white scored of the pair's 2 points. Example: it scored 0.5, so
// the anchor as `other` made 1.5, slot 3.
void RunAnalyzer::on(const PairCompleted& e) {
  double points;
  if (e.first_white == analysis_.anchor) {
    points = e.points_first;
  } else if (e.other == analysis_.anchor) {
    points = 2.0 - e.points_first;
  } else {
    return;
  }
  ++pairs_.counts[pair_slot(points)];
  // The erase both tests and clears the mark: only a pair with no time loss reaches the second
  // pentanomial, and the set empties as pairs complete.
  if (pairs_with_time_losses_.erase(e.pair) == 0) {
    ++pairs_without_time_losses_.counts[pair_slot(points)];
  }
}

// Only a "stop" action names a stopping engine; a later one replaces an earlier one.
void RunAnalyzer::on(const OperatorAction& e) {
  if (e.action != "stop") return;
  analysis_.stopped_by = e.engine;
  analysis_.stop_game = e.game;
}

// The hardware of the last capture is kept.
void RunAnalyzer::on(const RunEnvironmentCaptured& e) {
  analysis_.hardware = e.hardware;
  if (!e.engines) return;
  // Each pass publishes its environment again as engines start: a digest seen again is the same
  // engine, another one a rebuild between passes, and one recorded at a restart a rebuild during
  // the pass.
  for (const EngineIdentity& identity : *e.engines) {
    // New engines are appended, so the list keeps the order the log first names them. Their first
    // digest is set only here.
    auto known = std::ranges::find(analysis_.engines, identity.name, &RecordedEngine::name);
    if (known == analysis_.engines.end()) {
      known = analysis_.engines.insert(known, {identity.name, {}, false, identity.id_name});
      known->first_sha256 = identity.sha256;
    }
    const auto& command = identity.command_sha256;
    // The first command digest recorded is kept. A different one clears it and marks it varied,
    // and later passes cannot set it again.
    if (command && !known->command_varied) {
      if (!known->command_sha256) {
        known->command_sha256 = command;
      } else if (*known->command_sha256 != *command) {
        known->command_sha256.reset();
        known->command_varied = true;
      }
    }
    // Script-alone sticks once a pass reports it; the name given is the last one reported.
    known->script_alone = known->script_alone || identity.script_alone;
    if (identity.id_name) known->id_name = identity.id_name;
    if (identity.processes_read) {
      known->processes_read = true;
      // The interpreter comes from the first pass that read the processes and found one.
      if (!known->interpreter) known->interpreter = identity.interpreter;
    }
    // A pass that played an unknown binary leaves the run's unknown, whatever other passes read.
    if (identity.sha256_given_up || identity.program_unknown) {
      known->sha256_given_up = known->sha256_given_up || identity.sha256_given_up;
      known->program_unknown = known->program_unknown || identity.program_unknown;
      known->sha256.reset();
    }
    // An engine restarted from another program file during a pass: the run played both.
    if (identity.game) {
      auto& games = known->changed_at_games;
      const auto at = std::ranges::lower_bound(games, *identity.game);
      if (at == games.end() || *at != *identity.game) {
        known->changed_to.insert(known->changed_to.begin() + (at - games.begin()),
                                 identity.sha256);
        games.insert(at, *identity.game);
      }
      if (!known->sha256_given_up) {
        known->sha256.reset();
        known->sha256_varied = true;
      }
      continue;
    }
    // Once the digest has varied, been given up or the program is unknown, no later pass can set
    // it again.
    if (!identity.sha256 || known->sha256_varied || known->sha256_given_up ||
        known->program_unknown) {
      continue;
    }
    if (!known->sha256) {
      known->sha256 = identity.sha256;
    } else if (*known->sha256 != *identity.sha256) {
      known->sha256.reset();
      known->sha256_varied = true;
    }
  }
}

// Only start and restart failures are kept, the latest replacing any earlier one. A new pass
// clears it at its tournament_started.
void RunAnalyzer::on(const EngineError& e) {
  if (e.kind != "start" && e.kind != "restart") return;
  analysis_.start_failure = LoggedStartFailure{e.engine, e.game, e.detail, e.kind == "restart"};
}

bool ended_as_planned(const RunAnalysis& analysis) {
  if (!analysis.finished) return false;
  // A record that gives no cause says nothing of a failure.
  const std::string_view cause = analysis.stop_cause ? std::string_view(*analysis.stop_cause) : "";
  return cause.empty() || cause == kCompletedStopCause || cause == "max-games" ||
         cause.starts_with("sprt-");
}

// A start failure counts only while the run is unfinished; a later finishing event means the run
// went on past it.
bool stopped_by_start_failure(const RunAnalysis& analysis) {
  return !analysis.finished && analysis.start_failure.has_value();
}

bool cut_short(const RunAnalysis& analysis) {
  return (analysis.finished && !ended_as_planned(analysis)) || stopped_by_start_failure(analysis);
}

// Checks run in order: a start failure names its engine; a planned or unfinished run was not
// stopped; an explicit stop names its engine. Otherwise only an "engine-failure" stop with anchor
// crashes or illegal moves counts, and time losses do not.
bool stopped_by_anchor(const RunAnalysis& analysis) {
  if (stopped_by_start_failure(analysis)) return analysis.start_failure->engine == analysis.anchor;
  if (!analysis.finished || ended_as_planned(analysis)) return false;
  if (analysis.stopped_by) return *analysis.stopped_by == analysis.anchor;
  return analysis.stop_cause == "engine-failure" &&
         analysis.failures.crashes + analysis.failures.illegal > 0;
}

// The pointer points into `analysis.engines` and stays valid only while that vector is unchanged.
const RecordedEngine* recorded_engine(const RunAnalysis& analysis, std::string_view name) {
  auto found = std::ranges::find(analysis.engines, name, &RecordedEngine::name);
  return found == analysis.engines.end() ? nullptr : &*found;
}

Result<RunAnalysis> RunAnalyzer::finish() const {
  const auto& participants = analysis_.participants;
  if (!participants.empty() &&
      std::ranges::find(participants, analysis_.anchor) == participants.end()) {
    // Builds a list such as `'a', 'b'`, a comma before every name after the first. A log that
    // named no participants skips the check.
    std::string named;
    for (const std::string& name : participants) {
      named += fmt::format("{}'{}'", named.empty() ? "" : ", ", name);
    }
    return std::unexpected(CoreError::config(fmt::format(
        "anchor '{}' is not present in {}; its participants are {}: pass one of them with "
        "`--anchor`",
        analysis_.anchor, analysis_.run_dir.string(), named)));
  }
  RunAnalysis a = analysis_;
  a.games = a.wdl.wins + a.wdl.losses + a.wdl.draws;
  EloEstimate estimate;
  // Completed pairs take precedence: their pentanomial gives score, Elo and LOS. Without pairs,
  // the same come from the win-draw-loss tally.
  if (pairs_.pairs() > 0) {
    a.pentanomial = pairs_;
    a.score = pentanomial_mean_score(pairs_).score;
    estimate = pentanomial_elo(pairs_);
    a.los = pentanomial_los(pairs_);
  } else {
    MeanScore m = wdl_mean_score(a.wdl);
    a.score = m.score;
    estimate = score_elo(m.score, m.sigma);
    a.los = score_los(m.score, m.sigma);
  }
  a.elo = estimate.elo;
  a.elo_error = estimate.error;
  a.without_time_losses = sample_of(wdl_without_time_losses_, pairs_without_time_losses_);
  // Worked value: 2,000,000 nodes in 500 ms gives 2e6 × 1000 / 500 = 4,000,000 nps; with no time,
  // nps stays absent.
  if (a.speed.time_ms > 0) {
    a.speed.nps =
        static_cast<double>(a.speed.nodes) * 1000.0 / static_cast<double>(a.speed.time_ms);
  }
  if (depth_count_ > 0) {
    a.speed.average_depth = static_cast<double>(depth_sum_) / static_cast<double>(depth_count_);
  }
  return a;
}

double anchor_score_error(const RunAnalysis& analysis) {
  return score_error(score_sample(analysis));
}

// Takes the spread from the pentanomial when the sample has one, else from the tally, as `finish`
// does for the score.
double score_error(const ScoreSample& sample) {
  if (sample.pentanomial) return pentanomial_mean_score(*sample.pentanomial).sigma;
  return wdl_mean_score(sample.wdl).sigma;
}

// The same sample `finish` scored, so its error matches the run's Elo and LOS.
ScoreSample score_sample(const RunAnalysis& analysis) {
  return {analysis.games, analysis.wdl, analysis.pentanomial, analysis.score};
}

Result<void> write_run_analysis_json(json::Writer& w, const RunAnalysis& a) {
  // The path is checked before anything is written, so a failure leaves the writer untouched.
  const std::string* run_dir = path_utf8_text(a.run_dir);
  if (run_dir == nullptr) return std::unexpected(path_not_utf8_error());
  w.begin_object();
  w.key("run_dir").string(*run_dir);
  w.key("event_name").string(a.event_name);
  w.key("format").string(a.format);
  w.key("participants").begin_array();
  for (const auto& name : a.participants) w.string(name);
  w.end_array();
  w.key("anchor").string(a.anchor);
  w.key("seed").unsigned_integer(a.seed);
  if (a.planned_games) w.key("planned_games").unsigned_integer(*a.planned_games);
  w.key("games").unsigned_integer(a.games);
  w.key("wdl").begin_object();
  w.key("wins").unsigned_integer(a.wdl.wins);
  w.key("losses").unsigned_integer(a.wdl.losses);
  w.key("draws").unsigned_integer(a.wdl.draws);
  w.end_object();
  w.key("score").number(a.score);
  w.key("elo").number(a.elo);
  w.key("elo_error").number(a.elo_error);
  w.key("los").number(a.los);
  if (a.pentanomial) {
    w.key("pentanomial");
    write_json(w, *a.pentanomial);
  }
  w.key("failures").begin_object();
  w.key("time_losses").unsigned_integer(a.failures.time_losses);
  w.key("crashes").unsigned_integer(a.failures.crashes);
  w.key("illegal").unsigned_integer(a.failures.illegal);
  w.end_object();
  w.key("speed");
  write_speed(w, a.speed);
  if (a.hardware) {
    w.key("hardware");
    write_json(w, *a.hardware);
  }
  if (!a.engines.empty()) {
    w.key("engines").begin_array();
    for (const RecordedEngine& engine : a.engines) write_recorded_engine(w, engine);
    w.end_array();
  }
  w.key("finished").boolean(a.finished);
  if (a.stop_cause) w.key("stop_cause").string(*a.stop_cause);
  if (a.started_ms) w.key("started_ms").integer(*a.started_ms);
  if (a.updated_ms) w.key("updated_ms").integer(*a.updated_ms);
  w.end_object();
  return {};
}

}  // namespace vantorelle
