/*
 * Keeps one position in three forms that must agree: per-kind and per-colour bitboards and a
 * per-square code array, updated together by put_piece, put_pieces and remove_piece. make_move
 * edits them on a copy, then recomputes whether the en-passant square can really be used, so the
 * set-up calls must come in the order pieces, side, en-passant square.
 */
#include "chess/position.hpp"

namespace vantorelle {

namespace {

// E.g. colour index 1 and kind index 2 give 1 + 2 + 8 = 11; code_kind takes 11 & 7 = 3 and
// subtracts 1 to get 2 back, leaving 0 for an empty square.
constexpr std::uint8_t piece_code(Color c, PieceKind k) {
  return static_cast<std::uint8_t>(1 + kind_index(k) + 8 * color_index(c));
}
constexpr PieceKind code_kind(std::uint8_t code) {
  return static_cast<PieceKind>((code & 7) - 1);
}

constexpr std::array<PieceKind, 8> kBackRankOrder = {
    PieceKind::Rook, PieceKind::Knight, PieceKind::Bishop, PieceKind::Queen,
    PieceKind::King, PieceKind::Bishop, PieceKind::Knight, PieceKind::Rook};

}  // namespace

Position Position::startpos() {
  Position p;
  for (int file = 0; file < 8; ++file) {
    p.put_piece({Color::White, kBackRankOrder[file]}, square_at(file, 0));
    p.put_piece({Color::White, PieceKind::Pawn}, square_at(file, 1));
    p.put_piece({Color::Black, PieceKind::Pawn}, square_at(file, 6));
    p.put_piece({Color::Black, kBackRankOrder[file]}, square_at(file, 7));
  }
  p.castling_rooks_ = square_bb(square_at(0, 0)) | square_bb(square_at(7, 0)) |
                      square_bb(square_at(0, 7)) | square_bb(square_at(7, 7));
  return p;
}

std::optional<Piece> Position::piece_on(Square s) const {
  const std::uint8_t code = board_[s];
  if (code == 0) return std::nullopt;
  return Piece{code >= 8 ? Color::Black : Color::White, code_kind(code)};
}

Bitboard Position::attackers_to(Square s, Bitboard occupied) const {
  const Bitboard rooks = pieces(PieceKind::Rook) | pieces(PieceKind::Queen);
  const Bitboard bishops = pieces(PieceKind::Bishop) | pieces(PieceKind::Queen);
  // Pawns attacking s are found by looking from s as a pawn of the other colour. The result holds
  // both colours for callers to mask, and `occupied` lets them ask about a board after a
  // hypothetical move.
  return (pawn_attacks(Color::White, s) & pieces(Color::Black, PieceKind::Pawn)) |
         (pawn_attacks(Color::Black, s) & pieces(Color::White, PieceKind::Pawn)) |
         (knight_attacks(s) & pieces(PieceKind::Knight)) |
         (king_attacks(s) & pieces(PieceKind::King)) | (rook_attacks(s, occupied) & rooks) |
         (bishop_attacks(s, occupied) & bishops);
}

std::optional<Square> Position::castling_rook(Color c, CastlingSide side) const {
  const Square king = king_square(c);
  for (Bitboard b = castling_rooks_ & pieces(c); b;) {
    const Square rook = pop_lowest(b);
    // A rook on a higher file than its king is the short-side rook, e.g. king on file 4 and rooks
    // on files 0 and 7 give long and short.
    const bool is_short = square_file(rook) > square_file(king);
    if (is_short == (side == CastlingSide::Short)) return rook;
  }
  return std::nullopt;
}

std::optional<Square> Position::ep_square() const {
  if (ep_square_ == kNoSquare) return std::nullopt;
  return ep_square_;
}

std::optional<Square> Position::legal_ep_square() const {
  if (!ep_legal_) return std::nullopt;
  return ep_square_;
}

bool Position::en_passant_is_legal(Square from) const {
  const Color them = opposite(side_);
  // Requires an en-passant square. The captured pawn stands on the en-passant file and the
  // capturer's rank; both leave the occupancy and the capturer appears on the en-passant square.
  // The captured pawn is masked out of the attackers because its piece bitboards still show it.
  const Square captured = square_at(square_file(ep_square_), square_rank(from));
  const Bitboard occupied_after =
      (occupied() ^ square_bb(from) ^ square_bb(captured)) | square_bb(ep_square_);
  const Bitboard attackers = pieces(them) & ~square_bb(captured);
  return !(attackers_to(king_square(side_), occupied_after) & attackers);
}

void Position::update_ep_legality() {
  ep_legal_ = false;
  if (ep_square_ == kNoSquare) return;
  // Our pawns that attack the square, found by looking from it as an enemy pawn; one legal capture
  // is enough.
  for (Bitboard b = pawn_attacks(opposite(side_), ep_square_) & pieces(side_, PieceKind::Pawn);
       b && !ep_legal_;) {
    ep_legal_ = en_passant_is_legal(pop_lowest(b));
  }
}

void Position::put_piece(Piece p, Square s) {
  // Bits are only ORed in, so the square must be empty.
  const Bitboard bit = square_bb(s);
  by_kind_[kind_index(p.kind)] |= bit;
  by_color_[color_index(p.color)] |= bit;
  board_[s] = piece_code(p.color, p.kind);
}

void Position::put_pieces(std::span<const Bitboard, 2 * kPieceKindCount> squares) {
  for (const Color c : {Color::White, Color::Black}) {
    for (int kind = 0; kind < kPieceKindCount; ++kind) {
      const Bitboard placed =
          squares[static_cast<std::size_t>(kind + color_index(c) * kPieceKindCount)];
      by_kind_[static_cast<std::size_t>(kind)] |= placed;
      by_color_[static_cast<std::size_t>(color_index(c))] |= placed;
      const std::uint8_t code = piece_code(c, static_cast<PieceKind>(kind));
      for (Bitboard rest = placed; rest;) board_[pop_lowest(rest)] = code;
    }
  }
}

void Position::remove_piece(Square s) {
  const Bitboard bit = square_bb(s);
  // The square must hold a piece; its colour comes from the code, 8 and above being Black.
  const std::uint8_t code = board_[s];
  by_kind_[kind_index(code_kind(code))] &= ~bit;
  by_color_[code >= 8 ? 1 : 0] &= ~bit;
  board_[s] = 0;
}

void Position::set_ep_square(std::optional<Square> s) {
  // Pieces and side must already be set, since legality is computed at once.
  ep_square_ = s.value_or(kNoSquare);
  update_ep_legality();
}

Square castling_king_target(Color c, CastlingSide side) {
  return square_at(side == CastlingSide::Short ? 6 : 2, back_rank(c));
}

Square castling_rook_target(Color c, CastlingSide side) {
  return square_at(side == CastlingSide::Short ? 5 : 3, back_rank(c));
}

void Position::make_move(Move m) {
  const Color us = side_;
  const Square from = m.from();
  const Square to = m.to();
  ep_square_ = kNoSquare;
  if (m.kind() == Move::Kind::Castling) {
    const CastlingSide side = castling_side_of(m);
    // Both pieces leave before either is placed, since in Chess960 the king may land on the rook's
    // square or the reverse.
    remove_piece(from);
    remove_piece(to);
    put_piece({us, PieceKind::King}, castling_king_target(us, side));
    put_piece({us, PieceKind::Rook}, castling_rook_target(us, side));
    castling_rooks_ &= ~rank_bb(back_rank(us));
  } else {
    const PieceKind moved = code_kind(board_[from]);
    // A captured piece leaves first; en passant instead removes the pawn on the target's file and
    // the origin's rank.
    if (board_[to] != 0) remove_piece(to);
    if (m.kind() == Move::Kind::EnPassant) {
      remove_piece(square_at(square_file(to), square_rank(from)));
    }
    remove_piece(from);
    put_piece({us, m.promotion().value_or(moved)}, to);
    if (moved == PieceKind::King) castling_rooks_ &= ~rank_bb(back_rank(us));
    // A moved or captured castling rook loses its right, and a king move clears all rights on its
    // back rank.
    castling_rooks_ &= ~(square_bb(from) | square_bb(to));
    // E.g. from 12 to 28: 12 ^ 28 = 16, and the skipped square is (12 + 28) / 2 = 20.
    if (moved == PieceKind::Pawn && (from ^ to) == 16) {
      ep_square_ = static_cast<Square>((from + to) / 2);
    }
  }
  side_ = opposite(us);
  // Runs after the side flips, since the capturer is the new side to move.
  update_ep_legality();
}

bool same_for_repetition(const Position& a, const Position& b) {
  // board_ mirrors the bitboards and is not compared; an en-passant square no capture can use
  // makes no difference.
  return a.by_kind_ == b.by_kind_ && a.by_color_ == b.by_color_ && a.side_ == b.side_ &&
         a.castling_rooks_ == b.castling_rooks_ && a.legal_ep_square() == b.legal_ep_square();
}

}  // namespace vantorelle
