// The texts console progress prints about results: the score block of a two-engine match, a
// standings row and the crosstable. Each function returns whole lines, each ending in "\n".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/enums.hpp"
#include "standings/standings.hpp"

namespace vantorelle {

// The latest SPRT state a run published.
struct SprtFigures {
  double llr = 0.0;
  double lower = 0.0;
  double upper = 0.0;
  friend bool operator==(const SprtFigures&, const SprtFigures&) = default;
};

// The tally of a two-engine match from the first participant's side.
struct MatchTally {
  uint64_t wins = 0;
  uint64_t losses = 0;
  uint64_t draws = 0;
  ForfeitCounts forfeits;                 // from the first participant's side
  ArmageddonDraws armageddon_draws;       // likewise; counted in the wins and losses
  std::array<uint64_t, 5> pentanomial{};  // pairs that scored 0, 1/2, 1, 3/2, 2 points
  std::optional<SprtFigures> sprt;
  friend bool operator==(const MatchTally&, const MatchTally&) = default;
};

struct SprtBounds {
  double elo0 = 0.0;
  double elo1 = 0.0;
  EloModel model = EloModel::Logistic;  // named on the LLR line: the bounds mean nothing without it
};

// "Score of A vs B: ...", the line of forfeits when a game was decided without play (they are in
// the score; the line tells how much of it no game earned), the line of armageddon draws when
// there are any (the score counts each as Black's win: "Armageddon: 1 of these 7 games was an
// armageddon draw, won by B as Black"), the Elo line, the pentanomial line once a pair completed,
// and the LLR line, which names the Elo model of the bounds, when an SPRT is configured and
// reported. Empty while no game counts. Elo, error and LOS come from the completed pairs when
// there are any, else from the single games.
//
// A `knockout` prints its draw ratio in place of the Elo and pentanomial lines: it plays its
// tie-break games only after a level score (so each of their pairs is level or not by the rule,
// not by the engines' strength) and counts an armageddon draw as a win, so its games admit no
// Elo estimate; its score and winner say how it went.
std::string match_score_lines(std::span<const std::string> participants, const MatchTally& tally,
                              std::optional<SprtBounds> sprt, bool knockout = false);

// One standings row: the name left-aligned in 24 columns (a longer name pushes the rest right),
// points, games, wins, losses, draws, the Elo when the row has one and games, the results of the
// games decided without play when there are any, and the armageddon draws among the wins and losses
// when there are any.
std::string standings_row_line(const StandingRow& row);

// "Games lost on time: Gamma 2, Alpha 1, Beta 1" for the engines at fault in games lost (or drawn)
// on time, the most first and equal counts by name; empty when there are none.
std::string time_loss_line(std::span<const StandingRow> rows);

// The games lost (or drawn) on time while the loser's engine was starved: it got next to no CPU
// while it thought (starved_losses.hpp), below normal priority or on a busy machine at normal.
struct StarvedTimeLosses {
  struct Games {
    uint64_t games = 0;
    double median_share = 0.0;  // the losers' CPU seconds per second of their thinking
  };
  Games below_normal;
  Games busy;  // at normal priority
};

// The lines under time_loss_line that link those games to the CPU the engines got, each when it
// counts any: "Of these, 8 were lost while the engine ran below normal priority and got 0.004 CPU
// seconds a second of its thinking (the median): starved of CPU on a busy machine, as the warning
// at the start said", and "Of these, 3 were lost on a busy machine while the engine got 0.110 CPU
// seconds a second of its thinking (the median): starved of CPU; fewer games at once
// (`concurrency`), a longer time control (`tc`) or a less loaded machine helps".
std::string starved_time_loss_line(const StarvedTimeLosses& starved);

// The games each engine lost by its own fault: the line of time_loss_line, then one of crashes
// and stalls and one of illegal moves and protocol violations, each only when there are any and
// ordered as time_loss_line orders its own.
std::string engine_fault_lines(std::span<const StandingRow> rows);

// A blank line, the header of column numbers and one line per participant; names cut and padded
// to the width of the widest (at most 20 columns), as a terminal shows them; a cell that holds
// games decided without play, or armageddon draws, is marked, and a line under the table for each
// such pair counts them. Empty for fewer than two names or no cell.
std::string crosstable_lines(const Crosstable& crosstable);

// One line per knockout encounter decided, in the order decided, with what settled it when its
// own games did not and both sides' points when the crosstable has them: "Round 1: A went through
// against B, 1.5 - 0.5", "Round 1: B went through against A in the armageddon game, 4.0 - 3.0",
// "Round 2: C went through against A after 2 extra games, 3.0 - 1.0"; a bye is "Round 1: D went
// through with a bye". Empty when nothing was decided.
std::string decided_encounter_lines(const Crosstable& crosstable);

// "Winner: A" for a completed knockout's crosstable: who went through its last encounter. Empty
// when no encounter was decided.
std::string knockout_winner_line(const Crosstable& crosstable);

}  // namespace vantorelle
