/*
 * Reads a mirror file line by line and counts the game numbers whose last non-voided ending
 * between two participants is missing from the log's finished games, or is logged with other
 * players.
 */
#include "runner/mirror_games.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <variant>

#include "platform/fd.hpp"
#include "platform/file_io.hpp"
#include "platform/file_lines.hpp"
#include "platform/path_text.hpp"

namespace vantorelle {

Result<std::uint64_t> mirror_games_unknown(
    const std::filesystem::path& path, std::span<const EngineProfile> participants,
    const std::unordered_map<std::uint64_t, LoggedGame>& finished) {
  std::error_code ec;
  // A missing path or any file that is not regular yields zero, and the error code keeps
  // is_regular_file from throwing.
  if (!std::filesystem::is_regular_file(path, ec)) return 0;
  const auto context = [&] { return fmt::format("reading {}", path_display(path)); };
  auto fd = platform::open_for_reading(path);
  if (!fd) return std::unexpected(CoreError(std::move(fd).error()).with_context(context()));
  auto size = platform::file_size(fd->get());
  if (!size) return std::unexpected(CoreError(std::move(size).error()).with_context(context()));
  const auto plays = [&](std::string_view name) {
    return std::ranges::any_of(participants,
                               [&](const EngineProfile& profile) { return profile.name == name; });
  };
  std::unordered_set<std::uint64_t> unknown;
  // Lines are read from offset 0 up to the size measured just after opening, so text appended
  // later is not seen.
  auto read = platform::for_each_line(fd->get(), 0, *size, [&](const platform::FileLine& line) {
    // Most lines are moves: only a game's end is decoded.
    if (line.text.find("\"type\":\"game_ended\"") == std::string_view::npos) return true;
    auto logged = decode_logged_event(line.text);
    const auto* ended = logged ? std::get_if<GameEnded>(&logged->event) : nullptr;
    // Lines that fail to decode, other events and voided endings are all skipped, and returning
    // true keeps the reading going.
    if (ended == nullptr || ended->result.reason == Termination::Voided) return true;
    if (!plays(ended->white) || !plays(ended->black)) return true;
    auto known = finished.find(ended->game);
    // A later line overrides an earlier one for the same game: with game 7 logged as A against B,
    // a mirror ending of 7 by A against C inserts it, and a later ending by A against B erases it
    // again.
    if (known == finished.end() || known->second.white != ended->white ||
        known->second.black != ended->black) {
      unknown.insert(ended->game);
    } else {
      unknown.erase(ended->game);
    }
    return true;
  });
  if (!read) return std::unexpected(CoreError(read.error()).with_context(context()));
  // The set counts each game number once, however many endings name it.
  return unknown.size();
}

}  // namespace vantorelle
