// The EPD record of finished games: one line per game with its final position and result.
#pragma once

#include <filesystem>
#include <string>

#include "error.hpp"
#include "records/game_record.hpp"

namespace vantorelle {

// The game's line: the first four fields of the final FEN, then
// c0 "{result token} {termination text}"; and a line feed.
std::string epd_line(const GameRecord& record);

// Appends the game's line to the file (see append_record_text).
Result<void> epd_result_line(const std::filesystem::path& path, const GameRecord& record);

}  // namespace vantorelle
