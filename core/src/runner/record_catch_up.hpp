// Bringing a run's PGN and EPD files level with its event log before a resumed run appends to
// them. A process that dies after a game's end reached the log but before the game's record was
// appended leaves the game in the log only; resuming absorbs such a game without playing it, so
// its record is written here, from the moves and evaluations the log holds, exactly once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <unordered_map>

#include "config/engine_profile.hpp"
#include "config/tournament_config.hpp"
#include "error.hpp"
#include "runner/tournament.hpp"

namespace vantorelle {

struct RecordCatchUp {
  std::uint64_t pgn_games = 0;  // records appended to the PGN file
  std::uint64_t epd_lines = 0;  // lines appended to the EPD file
  bool pgn_cut = false;         // a torn record was cut from the end of the PGN file
  bool epd_cut = false;         // the same for the EPD file
};

// Repairs a torn end of the configured PGN and EPD files, then appends the record of every game
// in `finished` that the file lacks. Only what the tournament wrote counts: each file is read from
// its offset in `starts`, so games of earlier runs appended to the same file are never taken for
// this tournament's. A PGN game is present when a game of the file has its number
// (GameNumber tag) and its White and Black, and, where the text before the offset changed since
// the tournament began (the whole file is then read), also its moves; an EPD line when the file
// holds one more line equal to the game's line than games before it took. The records are rebuilt
// from `dir`'s events.jsonl; `participants` give the engines' time controls and score views.
Result<RecordCatchUp> catch_up_game_records(
    const TournamentConfig& config, std::span<const EngineProfile> participants,
    const std::filesystem::path& dir, const std::unordered_map<std::uint64_t, LoggedGame>& finished,
    const RecordStarts& starts);

}  // namespace vantorelle
