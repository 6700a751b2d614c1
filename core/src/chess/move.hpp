// A move of the generator and a fixed-capacity list of moves.
//
// Castling is held as the king moving onto the square of its own castling rook, in standard
// chess too; only the UCI text layer translates to the king's two-square form.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "chess/bitboard.hpp"

namespace vantorelle {

class Move {
 public:
  enum class Kind : std::uint8_t { Normal, Promotion, EnPassant, Castling };

  // Uninitialised, so that move lists cost nothing to create.
  Move() = default;

  static constexpr Move normal(Square from, Square to) { return Move(from, to, Kind::Normal, 0); }
  static constexpr Move en_passant(Square from, Square to) {
    return Move(from, to, Kind::EnPassant, 0);
  }
  // `to` is the square of the castling rook.
  static constexpr Move castling(Square king_from, Square rook_square) {
    return Move(king_from, rook_square, Kind::Castling, 0);
  }
  // `piece` is Knight, Bishop, Rook or Queen.
  static constexpr Move promotion(Square from, Square to, PieceKind piece) {
    return Move(from, to, Kind::Promotion, kind_index(piece) - kind_index(PieceKind::Knight));
  }

  constexpr Square from() const { return static_cast<Square>(bits_ & 63); }
  constexpr Square to() const { return static_cast<Square>((bits_ >> 6) & 63); }
  constexpr Kind kind() const { return static_cast<Kind>(bits_ >> 14); }
  constexpr std::optional<PieceKind> promotion() const {
    if (kind() != Kind::Promotion) return std::nullopt;
    return static_cast<PieceKind>(kind_index(PieceKind::Knight) + ((bits_ >> 12) & 3));
  }

  friend constexpr bool operator==(Move, Move) = default;

 private:
  constexpr Move(Square from, Square to, Kind kind, int promo)
      : bits_(static_cast<std::uint16_t>(from | (to << 6) | (promo << 12) |
                                         (static_cast<int>(kind) << 14))) {}

  std::uint16_t bits_;
};

// Enough for any position with at most 16 pieces a side (the FEN reader refuses more): a king
// and fifteen queens have at most 8 + 15 * 27 moves, plus two castlings.
inline constexpr std::size_t kMaxMoves = 416;

class MoveList {
 public:
  void push_back(Move m) { moves_[size_++] = m; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Move operator[](std::size_t i) const { return moves_[i]; }
  const Move* begin() const { return moves_.data(); }
  const Move* end() const { return moves_.data() + size_; }

 private:
  std::array<Move, kMaxMoves> moves_;
  std::size_t size_ = 0;
};

}  // namespace vantorelle
