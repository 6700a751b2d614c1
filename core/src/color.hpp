// The two sides of a chess game.
#pragma once

namespace vantorelle {

enum class Color { White, Black };

constexpr Color opposite(Color c) { return c == Color::White ? Color::Black : Color::White; }

}  // namespace vantorelle
