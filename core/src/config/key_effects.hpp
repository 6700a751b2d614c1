// When a key that a specification writes takes effect. Each function below belongs to one key and
// answers for a specification that sets it: nothing when the key changes what the run does, or
// why it changes nothing and what would make it count. A function is decided by the code that
// reads its key, so it never answers "no effect" for a key that does change the run.
//
// The keys of an engine entry are answered for the entry as it plays: laid over `each`
// (overlay_each). A key written in `each` takes effect when it does for any engine that takes it.
#pragma once

#include <optional>
#include <string_view>

#include "config/key_declaration.hpp"

namespace vantorelle {

namespace key_effects {

// Keys of the tournament.
KeyEffect rounds(const KeyPlace& place);  // and `games`: an SPRT match sets its own budget
KeyEffect games(const KeyPlace& place);
KeyEffect initial_color(const KeyPlace& place);       // a FIDE Dutch Swiss only
KeyEffect pairing_system(const KeyPlace& place);      // a Swiss
KeyEffect pairing_rule(const KeyPlace& place);        // the formats its value changes
KeyEffect encounter_order(const KeyPlace& place);     // a knockout under "cutechess"
KeyEffect seeds(const KeyPlace& place);               // a gauntlet, a "cutechess" knockout
KeyEffect swiss_bye(const KeyPlace& place);           // a Swiss
KeyEffect tie_break_mode(const KeyPlace& place);      // not in a match
KeyEffect tie_break_criteria(const KeyPlace& place);  // not in a match
KeyEffect startpos(const KeyPlace& place);            // Chess960 without `[openings]`
KeyEffect variant_policy(const KeyPlace& place);      // a variant without `[openings]`
KeyEffect opening_cycle(const KeyPlace& place);       // games that take openings
KeyEffect maxmoves_count(const KeyPlace& place);      // with `maxmoves`
KeyEffect draw_rule(const KeyPlace& place);           // with `[draw]`
KeyEffect draw(const KeyPlace& place);                // off under "cutechess" with `movenumber = 0`
KeyEffect resign_rule(const KeyPlace& place);         // with `[resign]`
KeyEffect trust_rule(const KeyPlace& place);          // with an engine that has `trust`
KeyEffect claim_rule(const KeyPlace& place);          // some engine may speak CECP
KeyEffect score_line(const KeyPlace& place);          // some engine may speak UCI
KeyEffect clock_start(const KeyPlace& place);         // a `tc` with a first increment
KeyEffect tb_probe_start(const KeyPlace& place);      // with `[tb]`
KeyEffect tb_probe_clock(const KeyPlace& place);      // with `[tb]`
KeyEffect pgn_crashes(const KeyPlace& place);         // with `output.pgn` or `output.epd`
KeyEffect kibitzer(const KeyPlace& place);            // with `output.live-pgn`
KeyEffect openings_file(const KeyPlace& place);       // without `openings.genfens`
KeyEffect openings_plies(const KeyPlace& place);      // not with an EPD file
KeyEffect epd_counters(const KeyPlace& place);        // with an EPD file
KeyEffect tb_pieces(const KeyPlace& place);           // a count some position can have
KeyEffect pairings_file(const KeyPlace& place);       // a scheduled tournament
KeyEffect max_crashes(const KeyPlace& place);         // with `recover`
KeyEffect pgn_pv(const KeyPlace& place);              // with `output.pgn`
KeyEffect round_games(const KeyPlace& place);         // with a PGN of the games

// Keys of an engine entry or of `[each]`.
KeyEffect book_depth(const KeyPlace& place);  // with `book`
// An engine told a time it can be taken off. Written in `[each]`, answered for every engine that
// takes it and is told none.
KeyEffect overhead(const KeyPlace& place);
KeyEffect trust(const KeyPlace& place);  // under `trust-rule`, or `claim-rule` over CECP

// Every key given to each search (given_to_searches), set to `value`: a limit CECP has no command
// for (clock/search_limits.hpp) does nothing for an engine or kibitzer spoken to over CECP.
// Written in `[each]`, answered for every CECP engine that takes it.
KeyEffect search_limit(const KeyPlace& place, std::string_view key, std::string_view value);

}  // namespace key_effects

}  // namespace vantorelle
