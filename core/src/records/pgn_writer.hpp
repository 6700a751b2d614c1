// The PGN record of finished games: tags, numbered movetext with a comment for every move, and a
// closing comment naming how the game ended, appended to the run's PGN file.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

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

// Adds one movetext piece to the line being filled, moving full lines to `output`: lines hold at
// most 80 bytes unless a single piece without spaces is longer; a longer piece with spaces is
// broken at every space.
void wrap_movetext(std::string& output, std::string& line, std::string_view piece);

// Renders the game and appends it to the file (see append_record_text).
Result<void> append_pgn_game(const std::filesystem::path& path, const PgnContext& context,
                             const GameRecord& record);

}  // namespace vantorelle
