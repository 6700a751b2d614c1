// One run seen from one participant, the anchor: its results, Elo estimate, pentanomial counts,
// engine-attributable failures and search speed, with the run's identity (event, format,
// participants, seed, hardware, whether it finished).
//
// A RunAnalyzer takes the run's events one at a time, in log order, and keeps only counters and
// the colours of the anchor's games in progress, so a log of any length is analysed in one pass
// without being held in memory.
//
// JSON form: the keys in the order of the fields below; "planned_games", "pentanomial",
// "hardware", "stop_cause", "started_ms" and "updated_ms" are left out when absent, and so are
// "nps" and "average_depth" inside "speed". "engines" (after "hardware") is left out when the log
// recorded none; each is "name", then "sha256" and "id_name" when known, then "sha256_varied":
// true when the run recorded different digests, "changed_at_game" (the first) and
// "changed_at_games" when restarts recorded other ones (the games they restarted for, in order),
// with "changed_to" (the digest each started it from, null where unknown), "sha256_given_up":
// true when a pass gave its digest up, "interpreter", "program_unknown": true, "command_sha256"
// when known and "script_alone": true.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "color.hpp"
#include "config/tournament_config.hpp"
#include "diagnostics/speed_sums.hpp"
#include "error.hpp"
#include "events/events.hpp"
#include "host/hardware_profile.hpp"
#include "standings/ratings.hpp"
#include "util/json_writer.hpp"

namespace vantorelle {

struct WdlCounts {
  uint64_t wins = 0;
  uint64_t losses = 0;
  uint64_t draws = 0;
  friend bool operator==(const WdlCounts&, const WdlCounts&) = default;
};

// Games the anchor lost by its own fault.
struct FailureCounts {
  uint64_t time_losses = 0;
  uint64_t crashes = 0;  // crashes and stalls
  uint64_t illegal = 0;  // illegal moves and protocol violations
  friend bool operator==(const FailureCounts&, const FailureCounts&) = default;
};

// CPU time over wall time of some searches.
struct SearchShare {
  uint64_t cpu_us = 0;
  uint64_t wall_ms = 0;
  // The CPU-seconds used per wall-second (above 1 for an engine of several busy threads);
  // nothing without wall time.
  std::optional<double> share() const;
  friend bool operator==(const SearchShare&, const SearchShare&) = default;
};

// Over the anchor's own moves that reported nodes and a search time.
struct SpeedStats {
  uint64_t nodes = 0;
  uint64_t time_ms = 0;
  std::optional<double> nps{};
  uint64_t samples = 0;
  std::optional<double> average_depth{};  // over the moves that reported a depth
  // The same over whole games, each ended game's timed moves taken together; not part of the
  // JSON form. A speed comparison needs enough games, since the moves of one game share its
  // positions and the machine's load while it is played.
  uint64_t timed_games = 0;
  uint64_t game_nodes = 0;
  uint64_t game_time_ms = 0;
  // The anchor's speed against its opponent's over the games in which both timed moves: the
  // machine's load slows both engines of a game alike, so their ratio measures the engine where
  // the speed alone measures the machine as well. Not part of the JSON form.
  PairedSpeedSums relative{};
  // The same over CPU time, which the engines' processes used over their searches: the anchor's
  // own nodes per CPU-microsecond over the games in which it recorded CPU time, and its speed so
  // against its opponent's over the games in which both did. Time the machine gives to other
  // programs is not in it, so it moves far less with the load than a speed over the wall clock.
  // Not part of the JSON form.
  OwnSpeedSums cpu{};
  PairedSpeedSums cpu_relative{};
  // The CPU time of the anchor's CPU-timed searches and of its opponents', each beside the wall
  // time the same searches took: how much of the machine the engines got while they searched. A
  // starved engine (short time slices, caches evicted by the load) searches fewer nodes per
  // CPU-second. Not part of the JSON form.
  SearchShare anchor_share{};
  SearchShare opponent_share{};
  friend bool operator==(const SpeedStats&, const SpeedStats&) = default;
};

// One side's timed moves of one game taken together.
struct GameSearch {
  uint64_t nodes = 0;
  uint64_t time_ms = 0;
  uint64_t moves = 0;
  // Over the moves that recorded the CPU time of the search.
  uint64_t cpu_nodes = 0;
  uint64_t cpu_us = 0;
  uint64_t cpu_moves = 0;
  uint64_t cpu_wall_ms = 0;  // the time the same moves were charged on the clock
};

// Counts one move that searched `nodes` in `time_ms` (above 0).
void add_speed_sample(SpeedStats& speed, uint64_t nodes, uint64_t time_ms);

// Counts one ended game whose timed moves searched `nodes` in `time_ms` (above 0) together.
void add_game_speed(SpeedStats& speed, uint64_t nodes, uint64_t time_ms);

// Counts one ended game in which both the anchor and its opponent searched nodes in some time.
void add_relative_speed(SpeedStats& speed, const GameSearch& anchor, const GameSearch& opponent);

// Counts one ended game's CPU-timed moves: the anchor's when it has some, and both sides' when its
// opponent has some as well.
void add_cpu_speed(SpeedStats& speed, const GameSearch& anchor, const GameSearch& opponent);

// The anchor's speed over its opponent's, each side's nodes over its time summed over the games
// counted by add_relative_speed; nothing without such a game.
std::optional<double> relative_speed(const SpeedStats& speed);

// What a run's log recorded of one participant's engine, over all its passes.
struct RecordedEngine {
  std::string name;
  // The digest of its program file, when a pass recorded one and no pass another.
  std::optional<std::string> sha256{};
  // Passes recorded different digests, or a pass another one at a restart: it was rebuilt
  // during the run.
  bool sha256_varied = false;
  std::optional<std::string> id_name{};  // the last name it gave itself
  // A pass gave its digest up: what that pass played with is unknown, so the run has no digest.
  bool sha256_given_up = false;
  // The games the engine restarted for from a changed program file, in order, in a log that
  // records restarts, and the digest each of them started it from (nothing where it is unknown).
  std::vector<uint64_t> changed_at_games{};
  std::vector<std::optional<std::string>> changed_to{};
  // The digest the run's first identity of the engine recorded.
  std::optional<std::string> first_sha256{};
  // The digest of the file its command starts, when every pass that recorded one recorded the
  // same: what a log written before the processes were read holds as the engine's digest.
  std::optional<std::string> command_sha256{};
  bool command_varied = false;
  // A pass read the programs from the engine's processes: `interpreter` is then the known
  // interpreter among them (none when none ran).
  bool processes_read = false;
  std::optional<std::string> interpreter{};
  // A pass could not tell which program the engine ran (code in no file): the run has no digest.
  bool program_unknown = false;
  // A pass covered an interpreted script alone: its folder held too many files to read.
  bool script_alone = false;
  friend bool operator==(const RecordedEngine&, const RecordedEngine&) = default;
};

// An engine that could not start (or restart) for a game: the run stops there and stays open, to
// be resumed once the engine starts.
struct LoggedStartFailure {
  std::string engine;
  std::optional<uint64_t> game{};
  std::string detail;
  bool restart = false;
  friend bool operator==(const LoggedStartFailure&, const LoggedStartFailure&) = default;
};

// The games a score rests on: their tally, the pairs the anchor completed among them (when it
// completed any) and its mean score per game, over those pairs or else over the games.
struct ScoreSample {
  uint64_t games = 0;  // wins + losses + draws
  WdlCounts wdl{};
  std::optional<Pentanomial> pentanomial{};
  double score = 0.5;
  friend bool operator==(const ScoreSample&, const ScoreSample&) = default;
};

struct RunAnalysis {
  std::filesystem::path run_dir;
  std::string event_name;
  std::string format;
  std::vector<std::string> participants{};  // of the run's first tournament_started
  std::string anchor;
  // The interpreter the command of the anchor's `engine` entry starts (engine_interpreter), where
  // the configuration tells which entry is the anchor's; not part of the JSON form.
  std::optional<std::string> anchor_interpreter{};
  uint64_t seed = 0;
  std::optional<uint64_t> planned_games{};
  // Every game the run ended, whoever played it; not part of the JSON form.
  uint64_t played_games = 0;
  uint64_t games = 0;  // wins + losses + draws
  WdlCounts wdl{};
  double score = 0.5;  // mean points per game
  double elo = 0.0;
  double elo_error = 0.0;  // half-width of the 95 % interval
  double los = 0.5;
  std::optional<Pentanomial> pentanomial{};  // when the anchor completed a pair
  FailureCounts failures{};
  // Games the anchor's opponents lost on time; not part of the JSON form.
  uint64_t opponent_time_losses = 0;
  // The anchor's score over the games that no one lost on time (of paired games, over the pairs
  // without such a game): a busy machine makes time losses, so a change of score that only they
  // carry is no change of strength. Not part of the JSON form.
  ScoreSample without_time_losses{};
  SpeedStats speed{};
  std::optional<HardwareProfile> hardware{};
  std::vector<RecordedEngine> engines{};  // in the order the log first names them
  bool finished = false;  // its last tournament_finished ends it: an operator's stop only pauses
  std::optional<std::string> stop_cause{};
  // The engine whose failure stopped the run and the game it failed in, as the run's last "stop"
  // action named them; not part of the JSON form.
  std::optional<std::string> stopped_by{};
  std::optional<uint64_t> stop_game{};
  // The start failure that ended the run's last pass; not part of the JSON form.
  std::optional<LoggedStartFailure> start_failure{};
  std::optional<int64_t> started_ms{};  // wall clock of the first and the last event
  std::optional<int64_t> updated_ms{};
};

// Whether a finished run ended as its plan meant: its schedule ran out (or its game limit) or its
// SPRT decided. Any other end (an engine's failure, a store that failed) cut it short.
bool ended_as_planned(const RunAnalysis& analysis);

// Whether an engine's failure to start ended the run: it left the run unfinished, to be resumed.
bool stopped_by_start_failure(const RunAnalysis& analysis);

// Whether the run was cut short: it finished otherwise than as planned, or a start failure ended
// it.
bool cut_short(const RunAnalysis& analysis);

// Whether the anchor's failure cut the run short: the anchor could not start, the stop names it,
// or, in a log that names no one, the run stopped on an engine failure and the anchor failed in
// one of its games.
bool stopped_by_anchor(const RunAnalysis& analysis);

// The engine of that participant as the run recorded it; nothing when it recorded none.
const RecordedEngine* recorded_engine(const RunAnalysis& analysis, std::string_view name);

class RunAnalyzer {
 public:
  // The configuration gives the event name, format and seed of a log that never announces them.
  RunAnalyzer(std::filesystem::path run_dir, const TournamentConfig& config, std::string anchor);

  void add(const LoggedEvent& event);

  // The analysis of the events added; fails with "anchor '{}' is not present in {}" when the run
  // names its participants and the anchor is not one of them.
  Result<RunAnalysis> finish() const;

 private:
  void on(const TournamentStarted& e);
  void on(const GameStarted& e);
  void on(const MovePlayed& e);
  void on(const GameEnded& e);
  void on(const PairCompleted& e);
  void on(const OperatorAction& e);
  void on(const EngineError& e);
  void on(const RunEnvironmentCaptured& e);

  RunAnalysis analysis_;
  bool started_seen_ = false;
  struct AnchorGame {
    Color side;
    GameSearch anchor{};  // over its timed moves
    GameSearch opponent{};
  };
  std::unordered_map<uint64_t, AnchorGame> anchor_games_;  // by game number
  Pentanomial pairs_{};
  // The same without the games lost on time: the pairs in which one was, until they complete.
  Pentanomial pairs_without_time_losses_{};
  WdlCounts wdl_without_time_losses_{};
  std::unordered_set<uint64_t> pairs_with_time_losses_;
  uint64_t depth_sum_ = 0;
  uint64_t depth_count_ = 0;
};

// The standard error of the anchor's mean score per game: from the pair scores when the anchor
// completed pairs, else from its game results.
double anchor_score_error(const RunAnalysis& analysis);
double score_error(const ScoreSample& sample);

// The score of all the anchor's games.
ScoreSample score_sample(const RunAnalysis& analysis);

// Fails, writing nothing, when the run directory is not UTF-8.
Result<void> write_run_analysis_json(json::Writer& w, const RunAnalysis& analysis);

}  // namespace vantorelle
