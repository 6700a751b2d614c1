// The 781 fixed 64-bit values from which Polyglot book keys are made, as the book format
// publishes them: 768 for a piece of each of the 12 kinds on each square (black pawn, white pawn,
// black knight, ... white king; a1 = 0 to h8 = 63 within each kind), then 4 for the castling
// rights (White short, White long, Black short, Black long), 8 for the en-passant file and 1
// for White to move. Books made by any Polyglot-compatible tool depend on these exact values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vantorelle {

inline constexpr std::size_t kPolyglotRandomCount = 781;
inline constexpr std::size_t kPolyglotCastlingOffset = 768;
inline constexpr std::size_t kPolyglotEnPassantOffset = 772;
inline constexpr std::size_t kPolyglotTurnOffset = 780;

extern const std::array<std::uint64_t, kPolyglotRandomCount> kPolyglotRandom64;

}  // namespace vantorelle
