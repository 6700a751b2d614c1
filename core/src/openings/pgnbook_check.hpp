// The check of a PGN book before play: every game read as its opening would be, on several threads
// for a large file, without making the openings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "chess/variant.hpp"
#include "error.hpp"
#include "openings/book_ranges.hpp"
#include "openings/source_file.hpp"
#include "util/packed_numbers.hpp"

namespace vantorelle {

// The rules a game is played under: Chess960 in a suite of `variant` with Chess960 rules, and for
// a game with a FEN tag whose Variant tag (nullptr: none) names Chess960; Standard otherwise.
VariantKind rules_of_game(bool has_fen, const std::string* variant_tag, VariantKind variant);

// The FEN a game is set up from (`fen`: its FEN tag, nullptr for none); nothing for the standard
// initial position. Under Chess960 rules a game without a FEN tag starts from the classical setup
// as the Chess960 position it is.
std::optional<std::string> setup_of(const std::string* fen, VariantKind rules);

// "{file} game {number}: {what}".
CoreError game_error(std::string_view file, std::uint64_t number, std::string_view what);

// "illegal book move '{token}'".
std::string illegal_book_move(std::string_view token);

// Where each game of the source that gives an opening starts, in file order, after every game was
// checked as index_pgn_book says; the first failure is the one a reading from the start meets. A
// game that rules_of_game makes Chess960 in a suite of `variant` Standard is such a failure: the
// book holds Chess960 and the tournament plays standard chess.
Result<RangeOffsets> check_pgn_book(const OpeningSource& source, std::uint32_t plies,
                                    VariantKind variant, const BookSplit& split);

}  // namespace vantorelle
