// Opening suites read from PGN files: each game's main line, from its start, becomes one opening.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "chess/variant.hpp"
#include "error.hpp"
#include "openings/book_ranges.hpp"
#include "openings/opening.hpp"
#include "openings/opening_list.hpp"

namespace vantorelle {

// The openings of a PGN file in file order, each cut after `plies` moves (0: no limit); moves
// beyond the limit are never checked. A game starts from its FEN tag when it has one and otherwise
// from the standard position. A game without moves is dropped unless it has a FEN tag. Under a
// variant of Chess960 rules every game is read and played under them, one without a FEN tag from
// the standard position written as the Chess960 start position it is (number 518); under Standard
// a game with a FEN tag whose Variant tag names Chess960 is refused. Failures are Opening errors:
//   "reading '{}': {}", "{file} game {n}: illegal book move '{token}'",
//   "{file} game {n}: {chess error}" for a FEN tag that is not a legal position,
//   "{file} game {n}: a Chess960 game (Variant \"{tag}\") in a tournament of standard chess; ...".
// Games are counted from 1, every game of the file included. The file is read once, game by game,
// and every game is checked (a large file on several threads, cut as `split` says); the list keeps
// the file open and reads a game again when its opening is taken.
Result<std::shared_ptr<const OpeningList>> index_pgn_book(
    const std::filesystem::path& path, std::uint32_t plies,
    VariantKind variant = VariantKind::Standard, const BookSplit& split = {});

// The same openings, all made at once.
Result<std::vector<Opening>> read_pgn_book(const std::filesystem::path& path, std::uint32_t plies,
                                           VariantKind variant = VariantKind::Standard);

}  // namespace vantorelle
