/*
 * Decides from the pieces alone whether a side can still force mate; insufficient material means
 * neither side can. A pawn, rook or queen settles it at once, otherwise a knight or bishop is
 * weighed against the rest of the board.
 */
#include "chess/material.hpp"

namespace vantorelle {

namespace {
constexpr Bitboard kLightSquares = 0x55aa55aa55aa55aaULL;
constexpr Bitboard kDarkSquares = 0xaa55aa55aa55aa55ULL;
}  // namespace

bool has_mating_material(const Position& pos, Color side) {
  const Bitboard ours = pos.pieces(side);
  if (ours &
      (pos.pieces(PieceKind::Pawn) | pos.pieces(PieceKind::Rook) | pos.pieces(PieceKind::Queen))) {
    return true;
  }
  if (ours & pos.pieces(PieceKind::Knight)) {
    const Bitboard kings_and_queens = pos.pieces(PieceKind::King) | pos.pieces(PieceKind::Queen);
    // King and one knight count 2; a second knight or a bishop makes 3 and keeps mate possible.
    const bool lone_knight = count_squares(ours) <= 2;
    const bool opponent_bare = !(pos.pieces(opposite(side)) & ~kings_and_queens);
    return !(lone_knight && opponent_bare);
  }
  if (ours & pos.pieces(PieceKind::Bishop)) {
    const Bitboard bishops = pos.pieces(PieceKind::Bishop);
    const bool one_colour = !(bishops & kLightSquares) || !(bishops & kDarkSquares);
    const bool no_pawn_or_knight = !(pos.pieces(PieceKind::Pawn) | pos.pieces(PieceKind::Knight));
    return !(one_colour && no_pawn_or_knight);
  }
  return false;
}

}  // namespace vantorelle
