// The records of FIDE Dutch pairing: what the scheduler keeps per player and hands, round by
// round, to whichever backend pairs the round (the built-in pairer or bbpPairings), and what the
// backend answers.
//
// Scores are integers in half-points (win 2, draw 1, loss 0); a player's `score` is the sum over
// its history. The records are plain values: a backend reads them and changes nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "color.hpp"
#include "config/enums.hpp"
#include "error.hpp"
#include "scheduler/swiss_round_plan.hpp"

namespace vantorelle {

// How a player's score stood against its opponent's before a round.
enum class DutchFloat {
  Down,  // higher; also recorded for a pairing-allocated bye
  Up,    // lower
  None,  // equal
};

// The numbering is fixed: the TRF writer maps each kind to a result letter.
enum class DutchEntryKind : uint8_t {
  PairingAllocatedBye = 0,
  HalfPointBye = 1,
  FullPointBye = 2,
  ZeroPointBye = 3,
  Game = 4,
};

struct DutchHistoryEntry {
  std::optional<std::string> opponent{};  // the opponent's id; absent for every kind of bye
  uint32_t round = 0;
  int32_t points = 0;             // half-points scored in that round
  bool played = false;            // over the board: false for byes and forfeits
  std::optional<Color> colour{};  // none for byes and forfeits
  DutchFloat float_direction = DutchFloat::None;
  DutchEntryKind kind = DutchEntryKind::Game;

  friend bool operator==(const DutchHistoryEntry&, const DutchHistoryEntry&) = default;
};

struct DutchPlayer {
  std::string id{};                          // non-empty, unique within a round's input
  std::string name{};                        // display name; only the TRF writer reads it
  std::vector<DutchHistoryEntry> history{};  // oldest first
  uint32_t tpn = 0;                          // tournament pairing number; lower is stronger
  int32_t score = 0;
  // Set once the player had the pairing-allocated bye or won a game by forfeit.
  bool bye_ineligible = false;
  // Takes no part in the round, but still counts when the input is checked.
  bool unavailable = false;

  friend bool operator==(const DutchPlayer&, const DutchPlayer&) = default;
};

// The player an engine tournament creates for its participant number `tpn` (1-based): id
// "engine-{tpn}", no history, score 0.
DutchPlayer engine_dutch_player(uint32_t tpn, std::string name);

struct DutchRoundInput {
  std::vector<DutchPlayer> players{};  // every registered player, available or not
  uint32_t round = 0;                  // counted from 1
  uint32_t total_rounds = 0;
  InitialColor initial_colour = InitialColor::White;
  // The rounds the built-in pairer found the last round to leave to the end, from this round on,
  // by index in `players`; it falls back on them. Nothing when none were found.
  std::optional<SwissCompletionPlan> later_rounds{};
};

struct DutchBoard {
  std::string white{};
  std::string black{};
  uint32_t board = 0;  // 1 for the first board

  friend bool operator==(const DutchBoard&, const DutchBoard&) = default;
};

struct DutchRoundOutput {
  std::vector<DutchBoard> boards{};  // in board order
  std::string rules{};               // the label of the backend that paired the round
  std::optional<std::string> bye{};  // id of the player with the pairing-allocated bye
  // The rounds after this one that the built-in pairer found to finish the tournament; the next
  // round's input carries them.
  std::optional<SwissCompletionPlan> later_rounds{};
  // What gave way in pairing the round, one line each (without a "warning: " prefix): a rule the
  // round bends, or the backend whose round was not taken.
  std::vector<std::string> warnings{};
  // The boards whose colours pass a limit (a difference above 2 or a third in a row) where the
  // rules would not give them, as no round within the limits lets the tournament finish. A game
  // lost by forfeit gives nobody a colour, so these are warned of once one of them is played.
  std::vector<DutchBoard> beyond_colour_limits{};
  // The outside backend whose round the look ahead set aside, finding that it leaves a later round
  // without a pairing or unable to show that it leaves them one; empty when none was. A run warns
  // of the first such round and names the others once.
  std::string set_aside_by_lookahead{};

  friend bool operator==(const DutchRoundOutput&, const DutchRoundOutput&) = default;
};

// The bye and the boards of `output` as indexes into `players`, each pair's first White; fails
// when it names a participant that is not among the available players, or one twice.
Result<SwissRoundPlan> seat_dutch_output(std::span<const DutchPlayer> players,
                                         const DutchRoundOutput& output);

}  // namespace vantorelle
