// The variant of chess a tournament plays, and so the rules its positions, games and openings
// follow.
//
// Chess960 and DFRC differ only in how a tournament draws its start positions; their games follow
// one rule set (castling as the king taking its own rook, castling rights named by rook files), so
// positions, games and openings are made with Standard or Chess960 and read Dfrc as Chess960.
#pragma once

namespace vantorelle {

enum class VariantKind { Standard, Chess960, Dfrc };

// Whether games of the variant castle and write castling rights the Chess960 way.
constexpr bool chess960_rules(VariantKind variant) {
  return variant != VariantKind::Standard;
}

// The rules a game of the variant is played under: Standard or Chess960.
constexpr VariantKind rules_of(VariantKind variant) {
  return chess960_rules(variant) ? VariantKind::Chess960 : VariantKind::Standard;
}

// The rules a stored Chess960 flag (an event log's "chess960", a Variant tag) stands for; the flag
// of a variant is chess960_rules.
constexpr VariantKind rules_from_chess960_flag(bool chess960) {
  return chess960 ? VariantKind::Chess960 : VariantKind::Standard;
}

}  // namespace vantorelle
