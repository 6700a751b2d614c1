// Players, histories and whole simulated tournaments for the FIDE Dutch tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scheduler/dutch.hpp"
#include "util/rng.hpp"

namespace vantorelle::testing {

// Builds on engine_dutch_player for the TPN, with the given score and history replacing its own.
// Scores here count half-points, as the 2 points of a bye show.
inline DutchPlayer player(uint32_t tpn, int32_t score = 0,
                          std::vector<DutchHistoryEntry> history = {}) {
  DutchPlayer p = engine_dutch_player(tpn, "Engine " + std::to_string(tpn));
  p.score = score;
  p.history = std::move(history);
  return p;
}

// An entry counts as played only when a colour is given; std::nullopt stands for a forfeit.
inline DutchHistoryEntry game(std::string opponent, int32_t points, std::optional<Color> colour,
                              DutchFloat floated = DutchFloat::None, uint32_t round = 0) {
  return {.opponent = std::move(opponent),
          .round = round,
          .points = points,
          .played = colour.has_value(),
          .colour = colour,
          .float_direction = floated};
}

// Only a pairing-allocated bye is recorded as a downfloat; every other kind carries no float.
inline DutchHistoryEntry bye(DutchEntryKind kind, int32_t points, uint32_t round = 0) {
  DutchFloat floated =
      kind == DutchEntryKind::PairingAllocatedBye ? DutchFloat::Down : DutchFloat::None;
  return {.round = round, .points = points, .float_direction = floated, .kind = kind};
}

// One entry per letter, oldest first: W and B games played with that colour (against "x"), f a
// forfeited game, - a pairing-allocated bye.
inline std::vector<DutchHistoryEntry> colours(std::string_view letters) {
  std::vector<DutchHistoryEntry> history;
  // W and B record 1 half-point (a draw), f records a 2-point forfeit win and - records a 2-point
  // bye. Other letters are skipped, so "WxB" gives the same history as "WB".
  for (char c : letters) {
    if (c == 'W' || c == 'B')
      history.push_back(game("x", 1, c == 'W' ? Color::White : Color::Black));
    if (c == 'f') history.push_back(game("x", 2, std::nullopt));
    if (c == '-') history.push_back(bye(DutchEntryKind::PairingAllocatedBye, 2));
  }
  return history;
}

// By default this is round 1 of 5, with White as the initial colour.
inline DutchRoundInput round_of(std::vector<DutchPlayer> players, uint32_t round = 1,
                                uint32_t total = 5, InitialColor initial = InitialColor::White) {
  return {.players = std::move(players),
          .round = round,
          .total_rounds = total,
          .initial_colour = initial};
}

// "1: engine-1 - engine-3" per board, then "bye engine-2".
inline std::vector<std::string> boards_text(const DutchRoundOutput& output) {
  // Boards keep the order and numbering the pairer gave, and the bye, if any, comes last.
  std::vector<std::string> text;
  for (const auto& b : output.boards) {
    text.push_back(std::to_string(b.board) + ": " + b.white + " - " + b.black);
  }
  if (output.bye) text.push_back("bye " + *output.bye);
  return text;
}

// Plays paired rounds with random results and keeps the records the way the scheduler does.
class DutchSimulation {
 public:
  // Players start with TPNs 1 to `players` and zero scores. A fixed seed makes every simulated
  // tournament repeatable.
  DutchSimulation(uint32_t players, uint32_t rounds, uint64_t seed) : rng_(seed) {
    input_.total_rounds = rounds;
    for (uint32_t tpn = 1; tpn <= players; ++tpn) input_.players.push_back(player(tpn));
  }

  // Advances the round and hands out the shared input itself. record() for that round must follow
  // before the next call, or the next round is paired without its predecessor's results.
  DutchRoundInput& next_input() {
    ++input_.round;
    return input_;
  }

  // Records the round's bye and random results (now and then a forfeit) for every board.
  void record(const DutchRoundOutput& output) {
    // Snapshot of scores before any of this round's results or bye points, so floats compare
    // pre-round scores whatever the board order.
    std::vector<int32_t> before;
    for (const auto& p : input_.players) before.push_back(p.score);
    if (output.bye) {
      DutchPlayer& p = by_id(*output.bye);
      p.history.push_back(bye(DutchEntryKind::PairingAllocatedBye, 2, input_.round));
      p.score += 2;
      p.bye_ineligible = true;
    }
    for (const auto& board : output.boards) {
      DutchPlayer& white = by_id(board.white);
      DutchPlayer& black = by_id(board.black);
      // h is White's half-points (0, 1 or 2) and Black gets 2 - h. About one board in ten becomes
      // a forfeit, but only when the result is decisive. Both draws happen on every board, which
      // keeps the random sequence independent of the results.
      auto h = static_cast<int32_t>(rng_.below(3));
      bool forfeit = rng_.below(10) == 0 && h != 1;
      add_game(white, black, h, Color::White, forfeit, before);
      add_game(black, white, 2 - h, Color::Black, forfeit, before);
    }
  }

 private:
  DutchPlayer& by_id(const std::string& id) {
    for (auto& p : input_.players) {
      if (p.id == id) return p;
    }
    return input_.players.front();
  }

  // Indexes by pointer difference, so p must be an element of input_.players.
  int32_t score_before(const DutchPlayer& p, const std::vector<int32_t>& before) {
    return before[&p - input_.players.data()];
  }

  void add_game(DutchPlayer& p, const DutchPlayer& opponent, int32_t points, Color colour,
                bool forfeit, const std::vector<int32_t>& before) {
    int32_t own = score_before(p, before);
    int32_t other = score_before(opponent, before);
    // For example, an own pre-round score of 4 against an opponent's 2 gives Down; equal scores
    // give None.
    DutchFloat floated = own > other   ? DutchFloat::Down
                         : own < other ? DutchFloat::Up
                                       : DutchFloat::None;
    auto c = forfeit ? std::nullopt : std::optional(colour);
    p.history.push_back(game(opponent.id, points, c, floated, input_.round));
    p.score += points;
    // Only the forfeit winner loses bye eligibility; the forfeit loser keeps it.
    if (forfeit && points == 2) p.bye_ineligible = true;
  }

  DutchRoundInput input_;
  Rng rng_;
};

}  // namespace vantorelle::testing
