// The two sides of a chess game.
#pragma once

#include <array>
#include <string_view>

namespace vantorelle {

enum class Color { White, Black };

// The names of the sides in stored files and reports, by `Color`.
inline constexpr std::array<std::string_view, 2> kColorNames = {"white", "black"};

// "white" or "black".
constexpr std::string_view color_name(Color c) {
  return kColorNames[c == Color::White ? 0 : 1];
}

constexpr Color opposite(Color c) {
  return c == Color::White ? Color::Black : Color::White;
}

}  // namespace vantorelle
