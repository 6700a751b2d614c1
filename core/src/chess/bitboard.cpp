#include "chess/bitboard.hpp"

namespace vantorelle {

namespace {
constexpr std::string_view kPieceLetters = "PNBRQK";
}

std::string square_name(Square s) {
  return {static_cast<char>('a' + square_file(s)), static_cast<char>('1' + square_rank(s))};
}

std::optional<Square> parse_square(std::string_view text) {
  if (text.size() != 2 || text[0] < 'a' || text[0] > 'h' || text[1] < '1' || text[1] > '8') {
    return std::nullopt;
  }
  return square_at(text[0] - 'a', text[1] - '1');
}

char piece_letter(PieceKind kind) {
  return kPieceLetters[kind_index(kind)];
}

// A switch, not a search of kPieceLetters: every piece of every FEN and SAN move read comes here.
std::optional<PieceKind> piece_kind_from_letter(char upper) {
  switch (upper) {
    case 'P':
      return PieceKind::Pawn;
    case 'N':
      return PieceKind::Knight;
    case 'B':
      return PieceKind::Bishop;
    case 'R':
      return PieceKind::Rook;
    case 'Q':
      return PieceKind::Queen;
    case 'K':
      return PieceKind::King;
    default:
      return std::nullopt;
  }
}

}  // namespace vantorelle
