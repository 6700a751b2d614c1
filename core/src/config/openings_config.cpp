#include "config/openings_config.hpp"

#include "util/file_name.hpp"

namespace vantorelle {

BookFormat opening_file_format(const OpeningsConfig& config, const std::filesystem::path& file) {
  if (config.format) return *config.format;
  if (has_extension(file, "epd") || has_extension(file, "fen")) return BookFormat::Epd;
  if (has_extension(file, "bin")) return BookFormat::Polyglot;
  return BookFormat::Pgn;
}

}  // namespace vantorelle
