// The FIDE Tournament Report File handed to bbpPairings: four header lines and one fixed-column
// "001" line per player with a block per round of its history, every line ending in CR LF.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "config/tournament_config.hpp"
#include "error.hpp"
#include "scheduler/dutch_records.hpp"

namespace vantorelle {

// Writes `text`, made ASCII, into columns `column` .. `column` + `width` - 1 (counted from 1) of
// `line`, blank-filling the line up to the column first. A text of digits and points is
// right-aligned, any other text left-aligned; a text longer than the field keeps its first
// `width` characters.
void put_trf_field(std::string& line, size_t column, size_t width, std::string_view text);

// `text` with every character from U+0080 up replaced by one "?" (an ill-formed byte sequence
// counts as one character); characters below 128, control characters included, are kept.
std::string ascii_trf_text(std::string_view text);

// The file for one round: "012" tournament name (`event`, else "Vantorelle tournament"), "142"
// rounds, "092 FIDE_DUTCH_2026", "152" initial colour, then the players in the order given. A
// player takes title, rating, federation, FIDE id and birth date from the first `player` entry
// of `config` with the same id; without one its rating is 4000 less its pairing number. Texts
// too long for their columns are cut; a number too wide for its columns (a pairing number from
// 10000, a score from 100, a rating, FIDE id or opponent number) fails with a Config error.
Result<std::string> trf_text(const TournamentConfig& config, std::span<const DutchPlayer> players);

}  // namespace vantorelle
