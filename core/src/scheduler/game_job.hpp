// What the scheduler hands out (GameJob) and what the runner feeds back (RoundResult).
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "openings/opening.hpp"

namespace vantorelle {

// The kind of a scheduled game. The codes also name the stage a knockout bracket is in; the game
// worker scales time controls by them and the recorder scores Armageddon draws as Black wins.
enum class JobKind : std::uint8_t {
  FirstTieBreakMatch = 0,
  SecondTieBreakMatch = 1,
  Armageddon = 2,
  Regular = 3,
};

// One scheduled game.
struct GameJob {
  SharedOpening opening{};  // the empty opening without an opening plan
  std::uint64_t game = 0;   // 1 for the first game, then +1 across all batches
  std::uint64_t pair = 0;   // advanced only when a new game pair starts
  std::uint64_t white = 0;  // participant indexes
  std::uint64_t black = 0;
  std::uint32_t round = 0;  // as the format defines it
  JobKind kind = JobKind::Regular;
  // The suite's size when this game takes the first opening after the suite wrapped, else 0.
  std::uint64_t wrapped_suite = 0;

  friend bool operator==(const GameJob&, const GameJob&) = default;
};

using Batch = std::vector<GameJob>;

// One finished game of the previous batch as the runner feeds it back.
struct RoundResult {
  // The winner of a game decided without being played, with a side at fault.
  std::optional<std::uint64_t> forfeit_winner{};
  std::uint64_t white = 0;
  std::uint64_t black = 0;
  double white_score = 0.0;  // as the standings count it; Black gets 1 - white_score

  friend bool operator==(const RoundResult&, const RoundResult&) = default;
};

// An unordered pair of participants, stored lower index first.
using ParticipantPair = std::pair<std::uint64_t, std::uint64_t>;

}  // namespace vantorelle
