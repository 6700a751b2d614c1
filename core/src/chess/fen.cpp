#include "chess/fen.hpp"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <span>
#include <utility>

namespace vantorelle {

namespace {

constexpr int kMaxPiecesPerSide = 16;
constexpr int kMaxPawnsPerSide = 8;

// What each byte of a placement field stands for, looked up in a table. Every piece of every
// position of a book is read here, and a placement mixes pieces and empty squares in no order a
// processor could guess: the squares are noted without a branch on the kind of byte, each piece on
// the board of its slot (slot 0 takes the bytes that are no piece), and set on the position after.
struct PlacementByte {
  enum class What : std::uint8_t { Nothing, PieceOn, EmptySquares, RankEnd };
  What what = What::Nothing;
  std::uint8_t squares = 0;  // how far along the rank it goes
  std::uint8_t slot = 0;     // 1 + kind + 6 * colour for a piece, 0 otherwise
};

constexpr std::size_t kPlacementSlots = 13;

constexpr std::array<PlacementByte, 256> kPlacementBytes = [] {
  std::array<PlacementByte, 256> table{};
  constexpr std::string_view kLetters = "PNBRQK";
  for (std::size_t kind = 0; kind < kLetters.size(); ++kind) {
    table[static_cast<unsigned char>(kLetters[kind])] = {PlacementByte::What::PieceOn, 1,
                                                         static_cast<std::uint8_t>(1 + kind)};
    table[static_cast<unsigned char>(kLetters[kind] - 'A' + 'a')] = {
        PlacementByte::What::PieceOn, 1, static_cast<std::uint8_t>(7 + kind)};
  }
  for (char digit = '1'; digit <= '8'; ++digit) {
    table[static_cast<unsigned char>(digit)] = {PlacementByte::What::EmptySquares,
                                                static_cast<std::uint8_t>(digit - '0'), 0};
  }
  table['/'] = {PlacementByte::What::RankEnd, 0, 0};
  return table;
}();

bool read_placement(std::string_view text, Position& pos) {
  std::array<Bitboard, kPlacementSlots> placed{};
  int rank = 7;
  int file = 0;
  for (const char c : text) {
    const PlacementByte& byte = kPlacementBytes[static_cast<unsigned char>(c)];
    const bool rank_end = byte.what == PlacementByte::What::RankEnd;
    const bool bad = byte.what == PlacementByte::What::Nothing ||
                     (rank_end ? (file != 8) | (rank == 0) : file + byte.squares > 8);
    if (bad) return false;
    placed[byte.slot] |= square_bb(square_at(file & 7, rank));
    rank -= rank_end ? 1 : 0;
    file = rank_end ? 0 : file + byte.squares;
  }
  if (rank != 0 || file != 8) return false;
  pos.put_pieces(std::span(placed).subspan<1>());
  return true;
}

bool material_is_playable(const Position& pos) {
  const Bitboard back_ranks = rank_bb(0) | rank_bb(7);
  for (const Color c : {Color::White, Color::Black}) {
    const Bitboard king = pos.pieces(c, PieceKind::King);
    if (king == 0 || more_than_one(king) || count_squares(pos.pieces(c)) > kMaxPiecesPerSide ||
        count_squares(pos.pieces(c, PieceKind::Pawn)) > kMaxPawnsPerSide) {
      return false;
    }
  }
  return !(pos.pieces(PieceKind::Pawn) & back_ranks);
}

// The colour and rook square a castling letter names; kNoSquare for any other character.
std::pair<Color, Square> castling_letter_square(char c) {
  const bool upper = c >= 'A' && c <= 'Z';
  const Color color = upper ? Color::White : Color::Black;
  const int rank = back_rank(color);
  const char lower = upper ? static_cast<char>(c - 'A' + 'a') : c;
  if (lower == 'k') return {color, square_at(7, rank)};
  if (lower == 'q') return {color, square_at(0, rank)};
  if (lower >= 'a' && lower <= 'h') return {color, square_at(lower - 'a', rank)};
  return {color, kNoSquare};
}

bool castling_right_in_place(const Position& pos, Color c, Square rook, VariantKind variant) {
  const Square king = pos.king_square(c);
  if (!(pos.pieces(c, PieceKind::Rook) & square_bb(rook)) || square_rank(king) != back_rank(c)) {
    return false;
  }
  if (chess960_rules(variant)) return true;
  return square_file(king) == 4 && (square_file(rook) == 0 || square_file(rook) == 7);
}

// Why a castling letter cannot stand: a right needs its king on the back rank and its rook on the
// named square (in standard chess, the king on the e-file and the rook in the corner).
std::string misplaced_castling_right(char letter, Color c, Square rook, VariantKind variant) {
  const std::string_view side = c == Color::White ? "White" : "Black";
  if (chess960_rules(variant)) {
    return fmt::format("castling right '{}' needs a {} rook on {} and the king on its rank", letter,
                       side, square_name(rook));
  }
  if (square_file(rook) != 0 && square_file(rook) != 7) {
    return fmt::format(
        "castling right '{}' names a rook on {}, which standard chess cannot "
        "castle with (is it a Chess960 position?)",
        letter, square_name(rook));
  }
  return fmt::format("castling right '{}' needs the {} king on {} and a rook on {}", letter, side,
                     square_name(square_at(4, back_rank(c))), square_name(rook));
}

// The castling rooks of the field; empty text when it is malformed, the reason when a right has no
// king or rook in place.
std::expected<Bitboard, std::string> read_castling(std::string_view text, const Position& pos,
                                                   VariantKind variant) {
  if (text == "-") return Bitboard{0};
  if (text.empty()) return std::unexpected(std::string());
  Bitboard named = 0;
  Bitboard rooks = 0;
  for (const char c : text) {
    const auto [color, rook] = castling_letter_square(c);
    if (rook == kNoSquare || (named & square_bb(rook))) return std::unexpected(std::string());
    named |= square_bb(rook);
    if (!castling_right_in_place(pos, color, rook, variant)) {
      return std::unexpected(misplaced_castling_right(c, color, rook, variant));
    }
    const bool is_short = square_file(rook) > square_file(pos.king_square(color));
    for (Bitboard same = rooks & pos.pieces(color); same;) {
      const bool other_short = square_file(pop_lowest(same)) > square_file(pos.king_square(color));
      if (other_short == is_short) return std::unexpected(std::string());
    }
    rooks |= square_bb(rook);
  }
  return rooks;
}

// The en-passant square, nothing for "-"; false when the field is malformed or impossible.
bool read_en_passant(std::string_view text, const Position& pos, std::optional<Square>& ep) {
  ep.reset();
  if (text == "-") return true;
  const auto square = parse_square(text);
  const Color us = pos.side_to_move();
  if (!square || square_rank(*square) != relative_rank(us, 5)) return false;
  const Bitboard skipped = square_bb(*square);
  const Bitboard origin = shift_forward(us, skipped);
  const Bitboard pawn = shift_forward(opposite(us), skipped);
  if ((pos.occupied() & (skipped | origin)) ||
      !(pos.pieces(opposite(us), PieceKind::Pawn) & pawn)) {
    return false;
  }
  ep = *square;
  return true;
}

}  // namespace

std::expected<Position, std::string> read_board_fields(const BoardFields& fields,
                                                       VariantKind variant) {
  const auto refused = std::unexpected(std::string());
  Position pos = Position::empty();
  if (!read_placement(fields.placement, pos) || !material_is_playable(pos)) return refused;
  if (fields.side == "w") {
    pos.set_side_to_move(Color::White);
  } else if (fields.side == "b") {
    pos.set_side_to_move(Color::Black);
  } else {
    return refused;
  }
  const Color them = opposite(pos.side_to_move());
  if (pos.attackers_to(pos.king_square(them), pos.occupied()) & pos.pieces(pos.side_to_move())) {
    return refused;
  }
  auto rooks = read_castling(fields.castling, pos, variant);
  if (!rooks) return std::unexpected(std::move(rooks).error());
  pos.set_castling_rooks(*rooks);
  std::optional<Square> ep;
  if (!read_en_passant(fields.en_passant, pos, ep)) return refused;
  pos.set_ep_square(ep);
  return pos;
}

namespace {

// Every move's record carries the FEN after it: the placement is put together in a buffer of
// its largest size and appended once.
void write_placement(const Position& pos, std::string& out) {
  std::array<char, 64 + 7> placement;
  std::size_t length = 0;
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      const auto piece = pos.piece_on(square_at(file, rank));
      if (!piece) {
        ++empty;
        continue;
      }
      if (empty) placement[length++] = static_cast<char>('0' + empty);
      empty = 0;
      const char letter = piece_letter(piece->kind);
      // The letters are upper-case ASCII; Black's are their lower case.
      placement[length++] =
          piece->color == Color::White ? letter : static_cast<char>(letter | 0x20);
    }
    if (empty) placement[length++] = static_cast<char>('0' + empty);
    if (rank) placement[length++] = '/';
  }
  out.append(placement.data(), length);
}

void write_castling(const Position& pos, VariantKind variant, std::string& out) {
  const std::size_t before = out.size();
  for (const Color c : {Color::White, Color::Black}) {
    const char base = c == Color::White ? 'A' : 'a';
    const Bitboard rooks = pos.castling_rooks() & pos.pieces(c);
    for (int file = 7; file >= 0; --file) {
      if (!(rooks & square_bb(square_at(file, back_rank(c))))) continue;
      if (chess960_rules(variant)) {
        out += static_cast<char>(base + file);
      } else {
        out += static_cast<char>(base + (file == 7 ? 'K' - 'A' : 'Q' - 'A'));
      }
    }
  }
  if (out.size() == before) out += '-';
}

}  // namespace

void append_board_fields(std::string& out, const Position& pos, VariantKind variant) {
  write_placement(pos, out);
  out += pos.side_to_move() == Color::White ? " w " : " b ";
  write_castling(pos, variant, out);
  out += ' ';
  const auto ep = pos.legal_ep_square();
  out += ep ? square_name(*ep) : "-";
}

}  // namespace vantorelle
