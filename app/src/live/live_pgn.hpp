// The live PGN: a file at `output.live-pgn` that always shows the games in progress, with the
// kibitzers' latest comments, for a PGN viewer following the run. Finished games leave it; after
// the run it is empty. The whole file is rewritten through a "pgn.tmp" sibling and a rename, so a
// reader never sees half a file; renders caused by moves come at most every 200 ms, starts and
// ends at once. Failures to write are ignored: the live file never stops a run.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "chess/variant.hpp"
#include "color.hpp"
#include "events/events.hpp"
#include "live/kibitzer_board.hpp"
#include "util/channel.hpp"

namespace vantorelle {

struct LiveGame {
  std::string white;
  std::string black;
  std::vector<std::pair<Color, std::string>> moves;  // side and SAN
  std::optional<std::string> start_fen;
  uint32_t round = 0;
  VariantKind variant = VariantKind::Standard;
};

using LiveGames = std::map<uint64_t, LiveGame>;  // by game number

// The file's text: every game in ascending number, with its tags, its movetext, its comments
// from `comments` and "*". Empty for no game.
std::string live_pgn_text(const LiveGames& games, std::string_view event_name,
                          const KibitzerComments& comments);

// Writes the text for `games` to `path` through its temporary sibling; never fails.
void render_live_pgn(const std::filesystem::path& path, std::string_view event_name,
                     const LiveGames& games, const KibitzerBoard& board);

// The thread body: follows the games until the subscription closes, then leaves the file empty.
void live_pgn_thread(Receiver<SharedEvent> events, std::filesystem::path path,
                     std::string event_name, std::shared_ptr<const KibitzerBoard> board);

}  // namespace vantorelle
