// Legal move generation and perft.
//
// The generator produces strictly legal moves (pins, checks, en passant and Chess960 castling
// are resolved while generating), so a caller never has to test a move again.
#pragma once

#include <cstdint>

#include "chess/move.hpp"
#include "chess/position.hpp"

namespace vantorelle {

// Appends the legal moves of the position to `list`.
void generate_legal_moves(const Position& pos, MoveList& list);

inline MoveList legal_moves(const Position& pos) {
  MoveList list;
  generate_legal_moves(pos, list);
  return list;
}

bool has_legal_move(const Position& pos);

// The number of leaf nodes of the legal move tree of the given depth.
std::uint64_t perft(const Position& pos, int depth);

}  // namespace vantorelle
