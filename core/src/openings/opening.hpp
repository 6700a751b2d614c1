// Opening: one opening of a suite, whatever its source (EPD/FEN line, PGN game, Polyglot walk,
// Chess960/DFRC start number, engine-generated FEN).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantorelle {

struct Opening {
  // The source's name: a file's or book's name, or a variant label such as "chess960:518/518".
  std::string label{};
  // The FEN reported as the opening's FEN.
  std::optional<std::string> fen{};
  // The opening's moves in SAN, separated by single spaces.
  std::optional<std::string> san_line{};
  // 0-based position of the opening in the list its source produced.
  std::uint64_t index = 0;
  // UCI moves played from the set-up position before the engines take over.
  std::vector<std::string> moves{};
  // The FEN the game is set up from; absent for the standard initial position.
  std::optional<std::string> setup_fen{};
  // The game is set up and played under Chess960 rules.
  bool chess960 = false;

  friend bool operator==(const Opening&, const Opening&) = default;
};

}  // namespace vantorelle
