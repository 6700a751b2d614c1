#include "config/loader.hpp"

#include <string>

#include "platform/text_file.hpp"
#include "util/toml.hpp"

namespace vantorelle {

// Syntax and mapping failures render alike; config/read_errors.hpp says where mapping failures
// point.
Result<TournamentConfig> parse_tournament_config(std::string_view text) {
  auto document = toml::parse(text);
  if (!document) {
    return std::unexpected(CoreError::config(toml::render_error(text, document.error())));
  }
  auto config = read_tournament_config(*document);
  if (!config) return std::unexpected(CoreError::config(toml::render_error(text, config.error())));
  return std::move(*config);
}

Result<TournamentConfig> load_tournament_config(const std::filesystem::path& path) {
  auto text = platform::read_utf8_file(path);
  if (!text) return std::unexpected(CoreError(std::move(text).error()));
  return parse_tournament_config(*text);
}

}  // namespace vantorelle
