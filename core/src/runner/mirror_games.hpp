// What the JSON-lines mirror (`output.jsonl`) of a run's event log knows that the log does not.
// The mirror is emptied and given the whole log each time the tournament goes on, so a log that
// was emptied or cut short since loses its only other copy there. A game's end is made durable in
// the log before the mirror sees it, so a game the mirror shows ended and the log does not was
// lost from the log; a crash leaves the mirror behind the log, never ahead of it in games.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <unordered_map>

#include "config/engine_profile.hpp"
#include "error.hpp"
#include "runner/tournament.hpp"

namespace vantorelle {

// The games between two of `participants` that the mirror at `path` shows finished (not voided)
// and `finished` lacks, or holds between other players; each game number counts once. A missing
// mirror, or one that is not a regular file, knows nothing; lines that are no event are passed
// over.
Result<std::uint64_t> mirror_games_unknown(
    const std::filesystem::path& path, std::span<const EngineProfile> participants,
    const std::unordered_map<std::uint64_t, LoggedGame>& finished);

}  // namespace vantorelle
