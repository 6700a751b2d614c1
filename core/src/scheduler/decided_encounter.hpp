// DecidedEncounter: one encounter of a knockout whose winner is known, the only result a knockout
// adds to the scores: who went through, who went out, and what settled it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vantorelle {

// What settled an encounter: its own games, one of the bracket's tie-break stages, games played
// beyond its length (the cutechess pairing rule), or a bye, which goes through unplayed.
enum class DecidedBy : std::uint8_t {
  Games,
  FirstTieBreakMatch,
  SecondTieBreakMatch,
  Armageddon,
  ExtraGames,
  Bye,
};

// The stored names of DecidedBy, in its order.
inline constexpr std::array<std::string_view, 6> kDecidedBySpellings = {
    "games", "first-tie-break-match", "second-tie-break-match", "armageddon", "extra-games", "bye"};

struct DecidedEncounter {
  std::uint32_t round = 0;    // the knockout round the encounter belongs to, from 1
  std::uint64_t through = 0;  // participant indexes
  std::uint64_t out = 0;      // `through` itself for a bye, which puts no one out
  DecidedBy by = DecidedBy::Games;
  std::uint64_t extra_games = 0;  // with ExtraGames: the games played beyond the encounter's length

  friend bool operator==(const DecidedEncounter&, const DecidedEncounter&) = default;
};

}  // namespace vantorelle
