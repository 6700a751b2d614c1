// The PGN record of finished games: tags, numbered movetext with a comment for every move, and a
// closing comment naming how the game ended, appended to the run's PGN file.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "chess/variant.hpp"
#include "color.hpp"
#include "error.hpp"
#include "records/game_record.hpp"

namespace vantorelle {

// What the runner passes beside each record.
struct PgnContext {
  std::string event{};  // the configuration's `event`, or "Vantorelle tournament"
  std::string site{};   // the configuration's `site`, or "?"
  // Indexed by colour (White, Black): that side's engine reports scores from White's view.
  std::array<bool, 2> white_pov{};
  bool pgn_pv = false;  // comments carry the principal variation
};

// One game's PGN text, ending with an empty line. The Date tag is today's local date.
std::string render_pgn_game(const PgnContext& context, const GameRecord& record);

// A tag value as PGN reads it back: every backslash doubled, then every double quote escaped.
// Control characters, which would end the tag line or make the file unreadable, go as in
// pgn_comment_text.
std::string pgn_tag_value(std::string_view value);

// The FEN tag of a game that starts from `start_fen` under `variant`: the FEN rendered from the
// position it describes, so that a book's spacing or a field a reader would refuse never reaches
// the record; the text as it is where it cannot be read.
std::string pgn_fen_tag_value(std::string_view start_fen, VariantKind variant);

// Text from outside (an engine's principal variation, a kibitzer's line) made fit for a brace
// comment, which has no escape: each brace becomes the matching parenthesis, so it cannot end the
// comment early or open one that is never closed; bytes that are not UTF-8 become U+FFFD; line
// breaks and tabs become spaces; every other control character is dropped.
std::string pgn_comment_text(std::string_view text);

// The numbers of a movetext: from the sixth field of the start FEN (an unsigned 32-bit number,
// "+" allowed; 1 without a start FEN or such a field), before each White move and before a first
// move by Black ("23... "), going up after each Black move.
class PgnMoveNumbers {
 public:
  explicit PgnMoveNumbers(const std::optional<std::string>& start_fen);

  // Appends the number that stands before the next move, made by `side`, if any, and counts it.
  void before_move(std::string& out, Color side);

 private:
  std::uint64_t number_;
  bool first_ = true;
};

// Adds one movetext piece to the line being filled, moving full lines to `output`: lines hold at
// most 80 bytes unless a single piece without spaces is longer; a longer piece with spaces is
// broken at every space.
void wrap_movetext(std::string& output, std::string& line, std::string_view piece);

// Renders the game and appends it to the file (see append_record_text).
Result<void> append_pgn_game(const std::filesystem::path& path, const PgnContext& context,
                             const GameRecord& record);

}  // namespace vantorelle
