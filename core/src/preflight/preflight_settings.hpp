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
//   {key}.unused and the codes its condition names: a set key that takes no effect where it
//                            is written, as its declaration says (warn_keys_without_effect)
//   engine.renamed           an engine whose name was taken by an earlier one
//   concurrency.oversubscribed  more games at once than the host has logical CPUs
//   engine.tc_excessive      a session time control with more than a day on the clock
//   output.rating_interval_zero  `output.rating-interval = 0`
//   startpos.out_of_range    `startpos` past 959, which plays its remainder by 960
//   tb.pieces_beyond_tables  `tb.pieces` above 7, the largest Syzygy tables
//   engine.st_without_timemargin  `st` without `timemargin`, which loses on a usual overrun
//   engine.cecp_st_whole_seconds, kibitzer.cecp_st_whole_seconds  a CECP `st` of part seconds,
//                            sent rounded up
//   engine.whitepov_uci, kibitzer.whitepov_uci  `whitepov = true` for an engine or kibitzer that
//                            speaks UCI
//   openings.plies_whole_game  `openings.plies = 0` for a PGN book: whole games as openings
//   openings.round_holds_all_games  `policy = "round"` in a match of one round (or with `[sprt]`)
//                            without `round-games`: every game from one opening
//   openings.round_splits_pairs  `policy = "round"` with a `round-games` that does not hold whole
//                            pairs of `repeat` games
void add_setting_warnings(PreflightReport& report, const TournamentConfig& config,
                          std::span<const EngineProfile> engines);

}  // namespace vantorelle
