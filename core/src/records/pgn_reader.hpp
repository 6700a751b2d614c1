// Reading the games of a PGN text for their tags and main lines: what opening suites and PGN
// books take from a game. The text is read by PgnScanner (pgn_scanner.hpp), whose rules say what
// a game, a tag line and a move token are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/pgn_scanner.hpp"

namespace vantorelle {

struct PgnTag {
  std::string name;
  std::string value;  // unescaped
};

struct PgnGame {
  std::uint64_t number = 0;  // from 1, counting every game of the text that has movetext
  std::uint64_t start = 0;   // offset of its first line in the text
  std::vector<PgnTag> tags;  // in file order
  std::vector<std::string> moves;

  // The value of the last tag with that name, or nullptr.
  const std::string* tag(std::string_view name) const;
};

// Collects the games a PgnScanner finds. A game without movetext is no game.
class PgnGameCollector final : public PgnVisitor {
 public:
  // The game that ended last, once; nothing when none is waiting.
  std::optional<PgnGame> take_game();

  void game_started(std::uint64_t start) override;
  void tag(std::string_view name, std::string_view value) override;
  void move(std::string_view token) override;
  void game_ended(const PgnGameEnd& game) override;

 private:
  PgnGame current_;
  std::optional<PgnGame> ended_;
  std::uint64_t games_ = 0;
};

// Hands out the games of a PGN text one by one, so that a large text is never held twice.
class PgnReader {
 public:
  // `text` must outlive the reader.
  explicit PgnReader(std::string_view text) : text_(text) {}

  // The next game, or nothing once the text holds no more movetext.
  std::optional<PgnGame> next();

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  bool finished_ = false;
  PgnGameCollector games_;
  PgnScanner scanner_{games_};
};

}  // namespace vantorelle
