// The first four FEN fields (placement, side to move, castling, en passant) of a position.
//
// Castling letters: K, Q, k, q name the rooks on the h- and a-files; the file letters A-H and a-h
// (Shredder-FEN) name a rook by its file. Written FENs use K, Q, k, q in standard chess and file
// letters under Chess960 rules, White first, each side's rooks from the h-file towards the a-file.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "chess/position.hpp"
#include "chess/variant.hpp"

namespace vantorelle {

struct BoardFields {
  std::string_view placement;
  std::string_view side;
  std::string_view castling;
  std::string_view en_passant;
};

// The position, or a refusal when the fields do not describe a playable position (malformed
// fields, not exactly one king a side, more than 16 pieces or 8 pawns a side, pawns on the first
// or last rank, the side not to move in check, an en-passant square no double step can explain,
// two castling rights on one wing, a castling right whose king and rook are not in place; in
// standard chess the king on the e-file and the rook on the a- or h-file). The refusal says why
// for a misplaced castling right and is empty otherwise.
std::expected<Position, std::string> read_board_fields(const BoardFields& fields,
                                                       VariantKind variant);

// Appends the four fields joined by single spaces. The en-passant field names the square only
// when an en-passant capture is legal.
void append_board_fields(std::string& out, const Position& pos, VariantKind variant);

}  // namespace vantorelle
