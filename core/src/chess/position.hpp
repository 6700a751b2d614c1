// Position: pieces, side to move, castling rights and en-passant square of one chess position.
//
// Positions are small values (about 140 bytes) that are copied and then changed by make_move
// (copy-make); nothing here allocates. Counters (halfmove clock, fullmove number) are not part
// of a position: the game keeps them.
//
// Castling rights are held as the squares of the castling rooks, which serves standard chess and
// Chess960 alike: a rook on the h-file side of its king gives the short castling, one on the
// a-file side the long castling.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "chess/attacks.hpp"
#include "chess/bitboard.hpp"
#include "chess/move.hpp"

namespace vantorelle {

enum class CastlingSide { Short, Long };

class Position {
 public:
  // The standard initial position.
  static Position startpos();
  // An empty board with White to move; filled by the FEN reader.
  static Position empty() { return Position(); }

  Color side_to_move() const { return side_; }
  Bitboard pieces(Color c) const { return by_color_[color_index(c)]; }
  Bitboard pieces(PieceKind k) const { return by_kind_[kind_index(k)]; }
  Bitboard pieces(Color c, PieceKind k) const { return pieces(c) & pieces(k); }
  Bitboard occupied() const { return by_color_[0] | by_color_[1]; }
  std::optional<Piece> piece_on(Square s) const;
  Square king_square(Color c) const { return lowest_square(pieces(c, PieceKind::King)); }

  // Pieces of either colour attacking s, with the given occupancy for sliders.
  Bitboard attackers_to(Square s, Bitboard occupied) const;
  // The opponent's pieces giving check to the side to move.
  Bitboard checkers() const {
    return attackers_to(king_square(side_), occupied()) & pieces(opposite(side_));
  }

  // Squares of the rooks that may still castle, both colours.
  Bitboard castling_rooks() const { return castling_rooks_; }
  std::optional<Square> castling_rook(Color c, CastlingSide side) const;
  // The square a pawn skipped with its last move (a double step), whether or not any pawn can
  // capture there.
  std::optional<Square> ep_square() const;
  // The same square, only when an en-passant capture onto it is legal.
  std::optional<Square> legal_ep_square() const;
  // Whether the side to move's pawn on `from` may legally capture en passant.
  bool en_passant_is_legal(Square from) const;

  // Plays a legal move of this position.
  void make_move(Move m);

  // Set-up, for the FEN reader: pieces first, then side, then rights and en-passant square.
  void put_piece(Piece p, Square s);
  // Every piece at once: the squares of each kind of White's pieces, then of Black's.
  void put_pieces(std::span<const Bitboard, 2 * kPieceKindCount> squares);
  void set_side_to_move(Color c) { side_ = c; }
  void set_castling_rooks(Bitboard rooks) { castling_rooks_ = rooks; }
  void set_ep_square(std::optional<Square> s);

  // Same pieces on the same squares, same side to move, same castling rights and the same
  // legal en-passant capture: the sameness that counts for repetition.
  friend bool same_for_repetition(const Position& a, const Position& b);

 private:
  Position() = default;

  void remove_piece(Square s);
  void update_ep_legality();

  std::array<Bitboard, kPieceKindCount> by_kind_{};
  std::array<Bitboard, 2> by_color_{};
  // 0 for an empty square, else 1 + kind + 8 * colour.
  std::array<std::uint8_t, kSquareCount> board_{};
  Color side_ = Color::White;
  Square ep_square_ = kNoSquare;
  bool ep_legal_ = false;
  Bitboard castling_rooks_ = 0;
};

// The squares a castling king and rook move to: g and f files (short) or c and d (long).
Square castling_king_target(Color c, CastlingSide side);
Square castling_rook_target(Color c, CastlingSide side);
// Which castling a castling move (king onto its rook's square) is.
inline CastlingSide castling_side_of(Move m) {
  return square_file(m.to()) > square_file(m.from()) ? CastlingSide::Short : CastlingSide::Long;
}

}  // namespace vantorelle
