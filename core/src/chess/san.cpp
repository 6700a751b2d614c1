/*
 * Writes and reads SAN by comparing against the position's legal moves. Writing looks for other
 * pieces of the same kind reaching the same square. Reading splits the text into parts and keeps
 * the one legal move that fits them. Check marks are written by playing the move on a copy and
 * ignored when read.
 */
#include "chess/san.hpp"

#include "chess/movegen.hpp"

namespace vantorelle {

namespace {

constexpr std::string_view kShortCastling = "O-O";
constexpr std::string_view kLongCastling = "O-O-O";

bool is_capture(const Position& pos, Move m) {
  // Castling is no capture even though its target square holds our own rook.
  return m.kind() == Move::Kind::EnPassant ||
         (m.kind() != Move::Kind::Castling && pos.piece_on(m.to()).has_value());
}

PieceKind moved_kind(const Position& pos, Move m) {
  return pos.piece_on(m.from())->kind;
}

void append_disambiguation(const Position& pos, Move m, PieceKind kind, std::string& san) {
  bool ambiguous = false;
  bool file_shared = false;
  bool rank_shared = false;
  // E.g. knights on b1 and f1 both reaching d2 differ in file and give Nbd2; knights on b1 and b3
  // share the file and give N1d2.
  for (const Move other : legal_moves(pos)) {
    if (other.to() != m.to() || other.from() == m.from() || other.kind() == Move::Kind::Castling ||
        moved_kind(pos, other) != kind) {
      continue;
    }
    ambiguous = true;
    file_shared |= square_file(other.from()) == square_file(m.from());
    rank_shared |= square_rank(other.from()) == square_rank(m.from());
  }
  if (!ambiguous) return;
  const std::string from = square_name(m.from());
  if (!file_shared) {
    san += from[0];
  } else if (!rank_shared) {
    san += from[1];
  } else {
    san += from;
  }
}

}  // namespace

std::string move_to_san(const Position& pos, Move m) {
  std::string san;
  if (m.kind() == Move::Kind::Castling) {
    san = castling_side_of(m) == CastlingSide::Short ? kShortCastling : kLongCastling;
  } else {
    const PieceKind kind = moved_kind(pos, m);
    const bool capture = is_capture(pos, m);
    if (kind == PieceKind::Pawn) {
      // A pawn capture always starts with its origin file; king moves are never disambiguated.
      if (capture) san += square_name(m.from())[0];
    } else {
      san += piece_letter(kind);
      if (kind != PieceKind::King) append_disambiguation(pos, m, kind, san);
    }
    if (capture) san += 'x';
    san += square_name(m.to());
    if (const auto promo = m.promotion()) {
      san += '=';
      san += piece_letter(*promo);
    }
  }
  Position after = pos;
  after.make_move(m);
  // Plays the move on a copy: check gives +, and check with no legal reply gives #.
  if (after.checkers()) san += has_legal_move(after) ? '+' : '#';
  return san;
}

namespace {

// A non-castling SAN move, taken apart.
struct SanParts {
  PieceKind kind = PieceKind::Pawn;
  std::optional<int> from_file;
  std::optional<int> from_rank;
  bool capture = false;
  Square to = kNoSquare;
  std::optional<PieceKind> promotion;
};

std::optional<PieceKind> strip_promotion(std::string_view& text) {
  if (text.empty()) return std::nullopt;
  const auto kind = piece_kind_from_letter(text.back());
  // Only knight, bishop, rook or queen letters promote, with or without =, so e8=Q and e8Q both
  // leave e8.
  if (!kind || *kind == PieceKind::Pawn || *kind == PieceKind::King) return std::nullopt;
  text.remove_suffix(1);
  if (!text.empty() && text.back() == '=') text.remove_suffix(1);
  return kind;
}

std::optional<SanParts> split_san(std::string_view text) {
  SanParts parts;
  if (!text.empty()) {
    if (const auto kind = piece_kind_from_letter(text.front()); kind && kind != PieceKind::Pawn) {
      parts.kind = *kind;
      text.remove_prefix(1);
    }
  }
  // Promotions are stripped only for pawn text, so a piece move ending in a letter fails the
  // square test.
  if (parts.kind == PieceKind::Pawn) parts.promotion = strip_promotion(text);
  if (text.size() < 2) return std::nullopt;
  // Read from the end: destination, optional x, then optional origin file and rank; anything left
  // over refuses the text. E.g. Nbxd2 gives knight, file b, capture, d2.
  const auto to = parse_square(text.substr(text.size() - 2));
  if (!to) return std::nullopt;
  parts.to = *to;
  text.remove_suffix(2);
  if (!text.empty() && text.back() == 'x') {
    parts.capture = true;
    text.remove_suffix(1);
  }
  if (!text.empty() && text.front() >= 'a' && text.front() <= 'h') {
    parts.from_file = text.front() - 'a';
    text.remove_prefix(1);
  }
  if (!text.empty() && text.front() >= '1' && text.front() <= '8') {
    parts.from_rank = text.front() - '1';
    text.remove_prefix(1);
  }
  if (!text.empty()) return std::nullopt;
  // A pawn move without a from-file is a push along its own file.
  if (parts.kind == PieceKind::Pawn && !parts.from_file) parts.from_file = square_file(parts.to);
  return parts;
}

bool matches(const Position& pos, Move m, const SanParts& parts) {
  return m.kind() != Move::Kind::Castling && m.to() == parts.to &&
         moved_kind(pos, m) == parts.kind && m.promotion() == parts.promotion &&
         (!parts.from_file || square_file(m.from()) == *parts.from_file) &&
         (!parts.from_rank || square_rank(m.from()) == *parts.from_rank) &&
         (!parts.capture || is_capture(pos, m));
}

}  // namespace

std::optional<Move> parse_san(const Position& pos, std::string_view text) {
  if (!text.empty() && (text.back() == '+' || text.back() == '#')) text.remove_suffix(1);
  const MoveList moves = legal_moves(pos);
  std::optional<Move> found;
  if (text == kShortCastling || text == kLongCastling) {
    const CastlingSide side = text == kShortCastling ? CastlingSide::Short : CastlingSide::Long;
    for (const Move m : moves) {
      if (m.kind() == Move::Kind::Castling && castling_side_of(m) == side) found = m;
    }
    return found;
  }
  const auto parts = split_san(text);
  if (!parts) return std::nullopt;
  for (const Move m : moves) {
    if (!matches(pos, m, *parts)) continue;
    // A second match makes the text ambiguous and refuses it.
    if (found) return std::nullopt;
    found = m;
  }
  return found;
}

}  // namespace vantorelle
