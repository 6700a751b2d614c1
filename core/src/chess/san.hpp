// Standard algebraic notation (SAN), written and read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "chess/move.hpp"
#include "chess/position.hpp"

namespace vantorelle {

// The SAN of a legal move of the position, as the PGN standard writes it: piece letter, the
// disambiguation that is needed (file, else rank, else both), x for captures, destination,
// =piece for promotions, O-O / O-O-O for castling, then + or #.
std::string move_to_san(const Position& pos, Move m);

// The legal move a SAN text names, or nothing when the text names no legal move or more than
// one. Accepted beyond the written form: one trailing + or # (whether or not the move checks),
// a disambiguation that is not needed, a capture without its x, and a promotion without its =.
// Castling is read only as O-O and O-O-O.
std::optional<Move> parse_san(const Position& pos, std::string_view text);

}  // namespace vantorelle
