// Whether the material on the board still allows a side to give mate.
#pragma once

#include "chess/position.hpp"

namespace vantorelle {

// False when the side has no pawn, rook or queen and either only its king, or a lone knight
// while the opponent has nothing but its king and queens, or bishops (and no knight) while every
// bishop on the board stands on one square colour and the board has no pawn or knight at all.
bool has_mating_material(const Position& pos, Color side);

// Neither side has mating material.
inline bool insufficient_material(const Position& pos) {
  return !has_mating_material(pos, Color::White) && !has_mating_material(pos, Color::Black);
}

}  // namespace vantorelle
