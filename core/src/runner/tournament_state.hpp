// TournamentState: the running totals of one tournament run and the recording of each finished
// game into them. Byes, snapshots and the finish are in tournament_finish.hpp, what faults
// do to the run in fault_rules.hpp.
//
// Only the run loop's thread touches a state. Recording publishes the pair and SPRT events of
// games played in this run; games taken over from the log of an interrupted run are recorded
// silently, so that a resumed run rebuilds the whole tournament's totals without logging them
// twice.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "config/sprt_config.hpp"
#include "config/tie_break_policy.hpp"
#include "config/tournament_config.hpp"
#include "error.hpp"
#include "events/event_bus.hpp"
#include "records/game_result.hpp"
#include "records/pgn_writer.hpp"
#include "run_control/control.hpp"
#include "runner/tournament.hpp"
#include "scheduler/bye_record.hpp"
#include "scheduler/game_job.hpp"
#include "standings/game_tally.hpp"
#include "standings/ratings.hpp"
#include "standings/standings.hpp"

namespace vantorelle {

// The games of one game pair recorded so far.
struct GamePairRecord {
  uint64_t first = 0;   // the participant with White in the pair's first game
  double points = 0.0;  // of `first`, over the pair's games so far
  uint32_t games = 0;

  friend bool operator==(const GamePairRecord&, const GamePairRecord&) = default;
};

// One finished game as recording takes it.
struct RecordedGameInput {
  std::string_view white;  // display names
  std::string_view black;
  uint64_t pair = 0;
  const GameResult& result;
  uint32_t round = 0;
  uint32_t plies = 0;       // 0 when no move was played
  bool fresh = true;        // played in this run (its events are published), not taken from the log
  bool armageddon = false;  // a draw counts as a Black win
};

// A game the log of an interrupted run shows finished, counted again without publishing anything;
// it borrows from `game`.
inline RecordedGameInput logged_game_input(const LoggedGame& game) {
  return {.white = game.white,
          .black = game.black,
          .pair = game.pair,
          .result = game.result,
          .round = game.round,
          .plies = game.plies,
          .fresh = false,
          .armageddon = game.armageddon};
}

// Lets the name index be searched with a borrowed name.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

struct TournamentState {
  std::vector<StandingRow> rows;  // participant order
  PgnContext pgn_header;
  // The Elo fit's tables: points of i against j, and games between i and j (kept both ways).
  std::vector<std::vector<double>> scores;
  std::vector<std::vector<uint64_t>> games_between;
  std::string stop_cause{kCompletedStopCause};
  TieBreakPolicy tie_break_policy;
  GameTally game_tally;  // what the tie-breaks need of the games recorded
  std::vector<ByeRecord> byes;
  std::optional<std::filesystem::path> pgn_path;
  std::optional<std::filesystem::path> epd_path;
  std::optional<SprtConfig> sprt;
  // Games still in flight when the test decided are scored, but the verdict and the ratio that
  // reached it stay the last ones published.
  bool sprt_decided = false;
  std::optional<SprtState> last_sprt;  // the figures of the latest test, published or not
  std::unordered_map<std::string, uint64_t, TextHash, std::equal_to<>> name_index;
  std::unordered_map<uint64_t, GamePairRecord> game_pairs;  // pairs in progress, by pair number
  // One cell per ordered pair that has met, keyed by row × participant_count + column.
  std::unordered_map<uint64_t, CrosstableCell> cells;
  std::shared_ptr<EventBus> bus;
  Pentanomial pentanomial;
  uint64_t rating_interval = kDefaultRatingInterval;  // games between two standings snapshots
  uint64_t outcome_interval = 0;  // games between further snapshots the line asked for; 0: none
  uint64_t games_recorded = 0;
  uint64_t participant_count = 0;
  uint32_t rounds = 1;
  bool armageddon = false;   // every game of the run is an Armageddon game
  bool track_pairs = false;  // a two-participant run of colour-swapped pairs
  uint64_t first_white = 0;  // the reference side of the pair statistics
  FormatKind format = FormatKind::Match;
  // A knockout's encounters decided, as the scheduler reports them; set by the run loop before
  // the finish, for the crosstable.
  std::vector<DecidedEncounter> decided_encounters;
};

struct GamePoints {
  double white = 0.0;
  double black = 0.0;
};

// What each side scores for an outcome: an Armageddon draw is Black's win, an unterminated game
// scores nothing.
GamePoints game_points(GameOutcome outcome, bool armageddon);

// A fresh state for the participants (display names in participant order) of `config`.
TournamentState new_tournament_state(const TournamentConfig& config,
                                     std::span<const std::string> names,
                                     std::shared_ptr<EventBus> bus, PgnContext pgn_header);

// Scores one game into the state and returns what the scheduler is told about it. Halts the run
// through `control` when the game decides the SPRT. Fails, leaving the state unchanged, when a
// name is not a participant's (a log written for another engine list).
Result<RoundResult> record_game(TournamentState& state, const RecordedGameInput& game,
                                RunControl& control);

}  // namespace vantorelle
