/*
 * Creates engine players and turns a backend's answer, given by id, into indexes into the player
 * list. Each id is checked once against the available players, in this order: the bye, then each
 * board's White, then its Black. The first failure ends the call with that error.
 */
#include "scheduler/dutch_records.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace vantorelle {

DutchPlayer engine_dutch_player(uint32_t tpn, std::string name) {
  // For example, tpn 3 gives the id "engine-3", with no history and score 0.
  return DutchPlayer{.id = fmt::format("engine-{}", tpn), .name = std::move(name), .tpn = tpn};
}

Result<SwissRoundPlan> seat_dutch_output(std::span<const DutchPlayer> players,
                                         const DutchRoundOutput& output) {
  std::vector<bool> seated(players.size(), false);
  // This is a linear search by id that takes the first match. An unavailable player is reported as
  // unknown, and the `seated` flags make a second mention of any id fail.
  auto seat = [&](const std::string& id) -> Result<std::size_t> {
    const auto found = std::ranges::find(players, id, &DutchPlayer::id);
    if (found == players.end() || found->unavailable) {
      return std::unexpected(CoreError::config(
          fmt::format("FIDE Dutch pairing returned unknown participant '{}'", id)));
    }
    const auto index = static_cast<std::size_t>(found - players.begin());
    if (seated[index]) {
      return std::unexpected(
          CoreError::config(fmt::format("FIDE Dutch pairing returned participant '{}' twice", id)));
    }
    seated[index] = true;
    return index;
  };
  SwissRoundPlan round;
  // The bye is seated before the boards, so a bye id that also sits on a board is reported as
  // returned twice at that board.
  if (output.bye) {
    auto bye = seat(*output.bye);
    if (!bye) return std::unexpected(std::move(bye).error());
    round.bye = *bye;
  }
  for (const DutchBoard& board : output.boards) {
    auto white = seat(board.white);
    if (!white) return std::unexpected(std::move(white).error());
    auto black = seat(board.black);
    if (!black) return std::unexpected(std::move(black).error());
    // White is always stored as the pair's first player, so `first_colour` is fixed to White.
    round.pairs.push_back({.first = *white, .second = *black, .first_colour = Color::White});
  }
  return round;
}

}  // namespace vantorelle
