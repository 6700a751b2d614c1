// Reading a PGN text as a strict reader would, for tests of what the program writes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/pgn_reader.hpp"
#include "records/pgn_scanner.hpp"
#include "util/unicode.hpp"

namespace vantorelle::testing_pgn {

// Offset of the first byte a strict reader refuses: one that is not part of well-formed UTF-8,
// or a control character other than the line feed (U+0080 to U+009F included); npos for none.
inline std::size_t first_unreadable_byte(std::string_view text) {
  if (std::size_t invalid = first_invalid_utf8(text); invalid != std::string_view::npos) {
    return invalid;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool c1 =
        byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0;
    if ((byte < 0x20 && byte != '\n') || byte == 0x7F || c1) return i;
  }
  return std::string_view::npos;
}

// The games of `text`, read by our own scanner. The test fails unless every byte is readable
// (first_unreadable_byte), every game ends with its result token outside comments and
// variations, and every game with a PlyCount tag has that many moves.
inline std::vector<PgnGame> read_strict_pgn(std::string_view text) {
  class Games final : public PgnVisitor {
   public:
    void game_started(std::uint64_t start) override { collector_.game_started(start); }
    void tag(std::string_view name, std::string_view value) override {
      collector_.tag(name, value);
    }
    void move(std::string_view token) override { collector_.move(token); }
    void game_ended(const PgnGameEnd& end) override {
      EXPECT_TRUE(end.complete) << "the game at byte " << end.start << " is not closed";
      collector_.game_ended(end);
      if (auto game = collector_.take_game()) read.push_back(std::move(*game));
    }
    std::vector<PgnGame> read;

   private:
    PgnGameCollector collector_;
  };
  const std::size_t unreadable = first_unreadable_byte(text);
  EXPECT_EQ(unreadable, std::string_view::npos) << "unreadable byte at " << unreadable << " in:\n"
                                                << text;
  Games games;
  PgnScanner scanner(games);
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    scanner.line(text.substr(at, end - at), at);
    at = end + 1;
  }
  scanner.finish(text.size());
  for (const PgnGame& game : games.read) {
    if (const std::string* plies = game.tag("PlyCount")) {
      EXPECT_EQ(std::to_string(game.moves.size()), *plies) << "game " << game.number;
    }
  }
  return std::move(games.read);
}

}  // namespace vantorelle::testing_pgn
