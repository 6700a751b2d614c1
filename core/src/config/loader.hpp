// Loading a tournament specification from text or from a file.
//
// Loading checks form only (syntax, keys, kinds of value, enum spellings); meaning is checked by
// validation afterwards.
#pragma once

#include <filesystem>
#include <string_view>

#include "config/tournament_config.hpp"
#include "error.hpp"

namespace vantorelle {

// Any failure, of the TOML syntax or of the mapping, is a Config error holding the rendered
// message: with line, column and carets when the position is known. The empty text gives the
// all-defaults specification.
Result<TournamentConfig> parse_tournament_config(std::string_view text);

// An unreadable file is an Io error with the OS error unchanged; content that is not UTF-8 is an
// Io error too ("stream did not contain valid UTF-8"), raised before any TOML reading.
Result<TournamentConfig> load_tournament_config(const std::filesystem::path& path);

// The same for the specification a run recorded in its own directory (its config.toml): a link
// at `path` is refused by the open (platform::is_symlink_error()), never followed, and so is
// anything else but a regular file.
Result<TournamentConfig> load_recorded_config(const std::filesystem::path& path);

}  // namespace vantorelle
