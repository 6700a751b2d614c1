// The preflight's warnings about settings that validation accepts but that rarely mean what their
// writer wanted: each names the key, what the run will do instead, and what to write.
#pragma once

#include <span>

#include "config/engine_profile.hpp"
#include "config/tournament_config.hpp"
#include "preflight/preflight_report.hpp"

namespace vantorelle {

// `engines` are the profiles validation gave for `config.engine`, in order; the host is the one in
// `report.hardware`. Adds one warning per finding:
//   engine.renamed           an engine whose name was taken by an earlier one
//   sprt.budget              `rounds` or `games` changed in an SPRT match, which ignores both
//   concurrency.oversubscribed  more games at once than the host has logical CPUs
//   engine.tc_excessive      a session time control with more than a day on the clock
//   output.rating_interval_zero  `output.rating-interval = 0`
//   openings.file_unused     `openings.file` beside `openings.genfens`, which wins
//   startpos.unused          `startpos` outside Chess960, or beside an `[openings]` table
//   startpos.out_of_range    `startpos` past 959, which plays its remainder by 960
//   {key}.unused             a set key that takes no effect where it stands, as its
//                            declaration says (warn_keys_without_effect)
//   kibitzer.unused          kibitzers without `output.live-pgn`, the only place they write to
//   tb.pieces_beyond_tables  `tb.pieces` above 7, the largest Syzygy tables
//   engine.cecp_nodes        `nodes` for a CECP engine, which has no command for it
//   engine.st_without_timemargin  `st` without `timemargin`, which loses on a usual overrun
//   openings.plies_whole_game  `openings.plies = 0` for a PGN book: whole games as openings
void add_setting_warnings(PreflightReport& report, const TournamentConfig& config,
                          std::span<const EngineProfile> engines);

}  // namespace vantorelle
