/*
 * Decides how an opening file is read and whether the openings are bare positions, and words the
 * remedy for openings that reach `maxmoves`.
 */
#include "config/openings_config.hpp"

#include "util/file_name.hpp"

namespace vantorelle {

BookFormat opening_file_format(const OpeningsConfig& config, const std::filesystem::path& file) {
  if (config.format) return *config.format;
  // An explicit `format` wins: a ".epd" file given format Pgn is read as PGN. Any other extension,
  // or none at all, falls through to PGN.
  if (has_extension(file, "epd") || has_extension(file, "fen")) return BookFormat::Epd;
  if (has_extension(file, "bin")) return BookFormat::Polyglot;
  return BookFormat::Pgn;
}

std::string_view openings_past_maxmoves_remedy(bool positions) {
  return positions ? "count each game's length from its opening position with "
                     "`maxmoves-count = \"game-plies\"`"
                   : "shorten the openings with `plies` in `[openings]`";
}

bool openings_are_positions(const OpeningsConfig& config) {
  if (config.genfens) return true;
  // When `genfens` is set, `file` is never consulted. When neither is set, the result is false.
  return config.file && opening_file_format(config, *config.file) == BookFormat::Epd;
}

}  // namespace vantorelle
