// Which games lost on time an engine lost while starved of CPU: over its searches of the game,
// the one that ran out of time included, it got under a quarter of a CPU second a second of its
// thinking, as the CPU each search measured of the engine's processes over the time the search
// ran says (a move's EvalInfo::cpu_us over its ms_used, and the lost search's figures that the
// game's end carries). A game lost on the engine's first search, after book moves or before any
// move, is judged by that search alone; one whose lost search left no CPU figure, by the engine's
// earlier searches of the game, and not at all when there are none.
//
// An engine below normal priority (engines_below_normal.hpp) that got so little is counted as
// such: the warning at the start of the run said why. One at normal priority is counted only
// where the machine was busy as it lost: work waited for a CPU during at least a twentieth of the
// game up to the loss (platform/cpu_pressure.hpp), so an engine that thinks without using the CPU
// (one stuck, waiting, or computing elsewhere) on a quiet machine is not, nor is one whose game
// left no such figure. A resumed run judges its earlier games as its log recorded them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "events/events.hpp"
#include "live/score_text.hpp"
#include "runner/tournament.hpp"

namespace vantorelle {

// A game lost on time by its loser's fault, and what the loser's thinking in it cost.
struct TimeLoss {
  std::string loser;
  TimeLossThinking thinking;
};

// Follows the games of a run's events, and tells of each game lost on time, as it ends, what its
// loser's thinking cost: the searches its moves measured, and the lost one as the game's end
// records it.
class TimeLossFollower {
 public:
  // Follows one event; only game starts, moves and ends matter. At the end of a game lost on time
  // by its loser's fault, that loss.
  std::optional<TimeLoss> follow(const Event& event);

 private:
  struct Game {
    std::array<std::string, 2> names;  // by side
    std::array<TimeLossThinking, 2> thinking;
  };

  static std::optional<TimeLoss> time_loss(const GameEnded& ended, const Game& game);

  std::unordered_map<uint64_t, Game> games_;  // in progress, by number
};

class StarvedLossCounter {
 public:
  // `below_normal`: the names of the engines that run below normal priority.
  explicit StarvedLossCounter(std::vector<std::string> below_normal)
      : below_normal_(std::move(below_normal)) {}

  // Counts one event; only game starts, moves and ends matter.
  void count(const Event& event);
  // Judges a loss on time whose thinking was followed elsewhere: an earlier pass's, from the log.
  void judge(const TimeLoss& loss);
  StarvedTimeLosses losses() const;

 private:
  std::vector<std::string> below_normal_;
  TimeLossFollower follower_;
  // The CPU share of each starved loss, below normal priority and at normal priority.
  std::vector<double> below_normal_shares_;
  std::vector<double> busy_shares_;
};

}  // namespace vantorelle
