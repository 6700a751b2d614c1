// Which games lost on time an engine lost while starved of CPU: one that ran below normal
// priority (engines_below_normal.hpp) and, over its searches of the game, got under a quarter of
// a CPU second a second of its thinking, as the CPU time each search measured of the engine's
// processes (EvalInfo::cpu_us) over the time charged for the search says. A niced engine that
// lost on a quiet machine had its CPU and is not counted, nor is an engine that thought without
// using the CPU (one stuck, or waiting) unless it ran below normal. An engine that completed no
// measured search in the game (lost at its first move) is judged by its searches of the run so
// far; one that completed none is not counted. Only the games played in this pass are judged: a
// resumed run's earlier games left no searches to judge by.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "events/events.hpp"
#include "live/score_text.hpp"

namespace vantorelle {

class StarvedLossCounter {
 public:
  // `below_normal`: the names of the engines that run below normal priority.
  explicit StarvedLossCounter(std::vector<std::string> below_normal)
      : below_normal_(std::move(below_normal)) {}

  // Counts one event; only game starts, moves and ends matter.
  void count(const Event& event);
  StarvedTimeLosses losses() const;

 private:
  struct Thinking {
    uint64_t cpu_us = 0;
    uint64_t wall_ms = 0;
  };
  struct Game {
    std::array<std::string, 2> names;  // by side
    std::array<Thinking, 2> thinking;
  };

  void judge(const GameEnded& ended);

  std::vector<std::string> below_normal_;
  std::unordered_map<uint64_t, Game> games_;           // in progress, by number
  std::unordered_map<std::string, Thinking> engines_;  // over the run, by name
  std::vector<double> starved_shares_;                 // of each starved loss
};

}  // namespace vantorelle
