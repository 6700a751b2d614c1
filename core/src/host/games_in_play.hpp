// The games a run plays at the same time and the memory their engines declare: what the machine
// must hold for the games alone, beside any engines kept idle between them.
//
// Each worker (one per `concurrency` slot) plays one game at a time with its own engine processes,
// so any two participants that meet may be in play in several games at once. Without
// `max-memory-mb` every worker may play the largest game two participants that meet make. With it
// the resource pool admits a game only while the declared memory of the games in play fits the
// limit, so fewer games may run, and their engines reach the largest total that games of two
// participants that meet make within the limit, which may be well below the limit itself.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "host/meetings.hpp"

namespace vantorelle {

struct GamesInPlay {
  std::uint64_t games = 0;      // the most games in play at once
  std::uint64_t memory_mb = 0;  // the most declared memory their engines hold at once, MiB

  friend bool operator==(const GamesInPlay&, const GamesInPlay&) = default;
};

// For engines of `estimates_mb` (participant order, as resident_engines.hpp reckons them) paired
// as `meetings` says, played by `concurrency` workers (0 counts as 1) under `max_memory_mb`. A
// lone participant plays a game of its own size. With a limit no game fits, nothing is in play.
// Sums saturate; where the totals the games can make are too many to go through, the memory is
// bounded by the limit and by the most games of the largest size instead.
GamesInPlay games_in_play(std::span<const std::uint64_t> estimates_mb, const Meetings& meetings,
                          std::uint64_t concurrency, std::optional<std::uint64_t> max_memory_mb);

}  // namespace vantorelle
