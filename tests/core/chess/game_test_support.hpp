// Small helpers shared by the chess tests.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "chess/chess_game.hpp"

namespace vantorelle {

inline constexpr VariantKind kStandard = VariantKind::Standard;
inline constexpr VariantKind kChess960 = VariantKind::Chess960;

inline ChessGame fen_game(std::string_view fen, VariantKind variant = kStandard) {
  auto game = game_from_fen(fen, variant);
  EXPECT_TRUE(game) << fen << ": " << game.error().display();
  return game ? *game : game_from_startpos();
}

// Plays each text with apply_move_text; a refusal fails the test.
inline void play_all(ChessGame& game, std::initializer_list<std::string_view> texts) {
  for (const auto text : texts) {
    const auto san = apply_move_text(game, text);
    EXPECT_TRUE(san) << text << ": " << san.error().display();
  }
}

}  // namespace vantorelle
