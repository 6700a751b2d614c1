// Reading PGN files for their main lines: what opening suites and PGN books take from a game.
//
// Games are found line by line: every trimmed line that starts with "[" and ends with "]" is a
// tag line, every other non-empty line is movetext, and a tag line that follows movetext begins
// the next game. Empty lines end nothing, so a blank line inside a game's tags or moves is
// harmless. Of the movetext only the main line's move tokens are kept: comments, variations,
// move numbers, NAGs and result tokens are dropped, and castling written with zeros is read as
// castling. Tokens are returned as written otherwise; whether they are moves is the caller's
// business.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantorelle {

struct PgnTag {
  std::string name;
  std::string value;  // unescaped
};

struct PgnGame {
  std::uint64_t number = 0;  // from 1, counting every game of the file
  std::vector<PgnTag> tags;  // in file order
  std::vector<std::string> moves;

  // The value of the last tag with that name, or nullptr.
  const std::string* tag(std::string_view name) const;
};

// Hands out the games of a PGN text one by one, so that a large file is never held twice.
class PgnReader {
 public:
  // `text` must outlive the reader.
  explicit PgnReader(std::string_view text) : rest_(text) {}

  // The next game, or nothing once the text holds no more movetext.
  std::optional<PgnGame> next();

 private:
  std::string_view rest_;
  std::uint64_t games_read_ = 0;
};

}  // namespace vantorelle
