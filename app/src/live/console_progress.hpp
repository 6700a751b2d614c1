// Console progress: what a person watching a run sees. One thread reads the run's events from its
// own subscription and prints the start of the tournament, each game's start and end, engine
// warnings (on standard error, with each engine whose program's digest was given up), and the
// results: for a two-engine match the score block whenever
// the runner publishes the standings (every `rating interval` recorded games, once the games'
// pair is counted) and at the end, with the SPRT verdict; for more participants the standings
// the runner publishes, each once another game starts or ends or newer standings come (those the
// end of the run follows at once give way to the final ones, whatever the format fixes of its
// games, and those that lack a game whose end was shown above them are left out), and the final
// standings at the end, once, with each place that a tie-break decided between equal points
// among players who have played, and the crosstable; a knockout adds who went through each
// encounter decided (and how), after the score block or the crosstable, and, once completed, its
// winner. An engine that fails to start is told of once, however many game slots tried to start it.
// Every run then ends with the games each engine lost on time (and how many of them engines lost
// starved of CPU, below normal priority or on a busy machine, see starved_losses.hpp), the games
// `maxmoves` ended within their opening, each when there are any, and one line that says how the
// tournament ended (or that it is paused), how many of its planned games were played and where its
// PGN (once it holds a game) and event log are.
//
// It only reads events and keeps its own tally, which a resumed run seeds from the log so that
// every figure covers the whole tournament; the run never waits for it, as it never waits for the
// reader of its lines before the end (see ConsoleStreams). Every line is written
// whole, so output of other threads never lands in the middle of one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "config/output_config.hpp"
#include "engine/protocol_signs.hpp"
#include "events/events.hpp"
#include "live/score_text.hpp"
#include "live/starved_losses.hpp"
#include "util/channel.hpp"

namespace vantorelle {

struct ConsoleSettings {
  std::optional<SprtBounds> sprt;                     // when the tournament has an `sprt` table
  uint32_t rating_interval = kDefaultRatingInterval;  // 0: the score block only at the end
  bool quiet = false;                                 // leaves out the "Started game" lines
  // The files the closing line names, as shown to the user; without the log, a console of no run
  // directory, there is no closing line.
  std::optional<std::string> pgn;
  std::optional<std::string> log;
  bool crash_losses_recorded = true;  // `pgn-crashes`: the PGN takes games a crash lost
  // The openings are positions without moves (openings_are_positions), which `plies` cannot
  // shorten.
  bool opening_positions = false;
  // A knockout: its score block leaves out the Elo figures, and its closing block names the
  // winner.
  bool knockout = false;
  // What gives an engine longer to start, where an engine's start failure names `start-timeout`:
  // a translated line names its own option; one that has none is told what to do in place of
  // raising the key (`slow_start_advice`).
  std::string slow_start_option{kSlowStartKey};
  std::string slow_start_advice{};
  // The engines that play clocked games below normal priority (engines_below_normal.hpp), whose
  // time losses while starved of CPU the closing block tells apart from those at normal priority.
  std::vector<std::string> below_normal_engines{};
};

// Where the lines go: standard output and standard error of the program, or a test's capture.
// For the program, what is printed while the games go on is skipped when the reader does not
// take it within a moment (the run never waits for the console); the results at the end
// (`final_out`, `out` when unset) wait for the reader.
struct ConsoleStreams {
  std::function<bool(std::string_view)> out;  // false: the text was skipped
  std::function<void(std::string_view)> err;
  std::function<void(std::string_view)> final_out;
};

ConsoleStreams program_console_streams();

// "Tournament completed", "Tournament ended ({stop cause})" or, for the operator's stop,
// "Tournament paused", then the games played (of those planned, when known) and the run's files:
// the PGN only when `pgn_written` (a run whose every game was left out of it never wrote it).
// Empty without the log.
std::string tournament_closing_line(const ConsoleSettings& settings, std::string_view stop_cause,
                                    uint64_t played, std::optional<uint64_t> planned,
                                    bool pgn_written);

// What the score block of a two-engine match is made of, counted from the run's events: the
// participants of the latest start, the first one's results (as the runner's standings give them
// once it publishes them), the completed pairs and the latest SPRT figures. Beside them, for any
// number of participants, what the closing lines count of the games.
struct ConsoleTally {
  std::vector<std::string> participants;
  MatchTally match;
  uint64_t openings_past_maxmoves = 0;  // games `maxmoves` ended within their opening
  uint64_t pgn_games = 0;               // games the PGN took
  // A resumed run's games lost on time before it, for the line on those lost while starved.
  std::vector<TimeLoss> earlier_time_losses;

  // Counts one event; kinds that carry no result change nothing.
  void count(const Event& event);
  // Counts a completed game pair in which the first participant scored `points`.
  void count_pair(double points);
  // Counts a finished game (not voided) into the closing lines' figures; `opening_plies` is
  // absent when the game's opening is not known.
  void count_closing(const GameResult& result, uint64_t plies,
                     std::optional<uint32_t> opening_plies, bool crash_losses_recorded);

 private:
  // The runner's standings: the results of the games it has recorded, which are what the pairs
  // and SPRT figures published before them count. Games of other workers can end between the
  // recording of a game and its standings, so the ends counted meanwhile give way to these.
  void take_recorded(const std::vector<StandingRow>& rows);
};

class ConsoleProgress {
 public:
  ConsoleProgress(ConsoleSettings settings, ConsoleStreams streams, ConsoleTally seed = {})
      : settings_(settings),
        streams_(std::move(streams)),
        tally_(std::move(seed)),
        starved_(settings_.below_normal_engines) {
    for (const TimeLoss& loss : std::exchange(tally_.earlier_time_losses, {})) {
      starved_.judge(loss);
    }
  }

  void handle(const Event& event);
  // The events ended without the end of the tournament (the run failed): what is still held back
  // is shown.
  void end_of_events();
  const ConsoleTally& tally() const { return tally_; }

 private:
  void show_held_standings();
  // Whether standings of more than two participants count every game whose end was shown; if so
  // they are the base the next ones are judged by.
  bool counts_games_shown(const std::vector<StandingRow>& rows);
  void on_finished(const TournamentFinished& finished);
  // The score block, unless it is empty.
  std::string score_block() const;
  // The line that says how the tournament ended.
  std::string closing_line(const TournamentFinished& finished) const;
  // Counts a finished game into the closing figures, and forgets its opening.
  void count_closing(const GameEnded& ended);

  ConsoleSettings settings_;
  ConsoleStreams streams_;
  ConsoleTally tally_;
  StarvedLossCounter starved_;
  std::optional<uint64_t> planned_games_;  // of the latest start, when the schedule fixes it
  std::unordered_map<uint64_t, uint32_t> opening_plies_;  // of each game in progress
  std::optional<MatchTally> printed_;  // the figures of the last score block shown
  // The standings of more than two participants last published, shown once another game starts
  // or ends or newer ones come; those the end of the run follows are not, as the final standings
  // take their place.
  std::optional<std::vector<StandingRow>> held_standings_;
  // Of more than two participants, the games of each that standings must count: those of the last
  // standings taken and the ends shown since.
  std::unordered_map<std::string, uint64_t> games_due_;
  // The engines whose failed start was told: every game slot that tries to start an engine that
  // cannot start fails alike, and the run stops for it once.
  std::unordered_set<std::string> unstarted_told_;
};

// The thread body: handles every event until the subscription closes, starting from `seed`, and
// leaves the tally it ends with in `last` (when given) for what is said after the run.
void console_progress_thread(Receiver<SharedEvent> events, ConsoleSettings settings,
                             ConsoleStreams streams, ConsoleTally seed,
                             std::shared_ptr<ConsoleTally> last);

}  // namespace vantorelle
