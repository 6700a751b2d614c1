// Bringing a run's PGN and EPD files level with its event log before a resumed run appends to
// them. A process that dies after a game's end reached the log but before the game's record was
// appended leaves the game in the log only; resuming absorbs such a game without playing it, so
// its record is written here, from the moves and evaluations the log holds, exactly once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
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
  // Records of the tournament that the log does not know: PGN games between its participants,
  // and EPD lines, that the run wrote after it started yet no game the log finished accounts for.
  // The log lost them (it was emptied or cut short), and a run continued from it would play
  // those games again; nothing is appended while any is found.
  std::uint64_t pgn_unknown = 0;
  std::uint64_t epd_unknown = 0;
  // Finished games the JSON-lines mirror holds and the log does not (mirror_games_unknown): the
  // mirror, about to be given the log again, is the only copy of what the log lost.
  std::uint64_t jsonl_unknown = 0;
};

// Repairs a torn end of the configured PGN and EPD files, then appends the record of every game
// in `finished` that the file lacks. Only what the tournament wrote counts: each file is read from
// its offset in `starts`, so games of earlier runs appended to the same file are never taken for
// this tournament's. A PGN game is present when a game of the file has its number
// (GameNumber tag) and its White and Black; an EPD line when the file holds one more line equal to
// the game's line than games before it took. EPD lines alike cannot be told apart, so a line that
// the lines just before the offset already read (as many as are missing) is held too: the file
// then ends with one line per logged game, also when lines were cut from its head.
//
// The run appends its records in the order the log ends the games, so a file that holds a logged
// game's record after its offset while a game the log ended before it has none was edited before
// the offset, even though the text there matches its digest again: it is read by its content.
//
// Where the offset cannot be trusted (the text before it changed since the tournament began, or
// the log predates the digest of that text) the whole file is read and records are matched by
// their content: a PGN game is then present only with the moves of the logged game, and the
// tournament's records are taken to begin at the earliest of the last copies of its logged games
// (at the start of the file when none is found). Without `starts` (a log that holds no record)
// the whole PGN file is read so, and every line of the EPD file, which names no players, counts
// as unknown. The records are rebuilt from `dir`'s events.jsonl; `participants` give the
// engines' names, time controls and score views. With `output.jsonl` set, the mirror's finished
// games the log lacks are counted as well.
Result<RecordCatchUp> catch_up_game_records(
    const TournamentConfig& config, std::span<const EngineProfile> participants,
    const std::filesystem::path& dir, const std::unordered_map<std::uint64_t, LoggedGame>& finished,
    const std::optional<RecordStarts>& starts);

}  // namespace vantorelle
