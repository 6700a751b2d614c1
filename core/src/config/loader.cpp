#include "config/loader.hpp"

#include <string>

#include "config/single_table_hint.hpp"
#include "platform/text_file.hpp"
#include "util/toml.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

// Two `[engine]` tables (for `[[engine]]`) fail as a key defined twice, and an `[engine]` after
// `[[engine]]` tables as a key of another kind: a failure at such a header is answered with what
// the user wrote, as one such table is.
void explain_single_table(std::string_view text, toml::ParseError& error) {
  if (!error.span || error.span->end > text.size()) return;
  std::string_view header = text.substr(error.span->begin, error.span->end - error.span->begin);
  if (!header.starts_with('[') || header.starts_with("[[") || !header.ends_with(']')) return;
  header = trim_white_space(header.substr(1, header.size() - 2));
  if (auto hint = single_table_hint(header)) error.message += *hint;
}

// The specification in `text`, or the failure to read the file that holds it.
Result<TournamentConfig> config_of_text(platform::IoResult<std::string> text) {
  if (!text) return std::unexpected(CoreError(std::move(text).error()));
  return parse_tournament_config(*text);
}

}  // namespace

// Syntax and mapping failures render alike; config/read_errors.hpp says where mapping failures
// point.
Result<TournamentConfig> parse_tournament_config(std::string_view text) {
  auto document = toml::parse(text);
  if (!document) {
    explain_single_table(text, document.error());
    return std::unexpected(CoreError::config(toml::render_error(text, document.error())));
  }
  auto config = read_tournament_config(*document);
  if (!config) return std::unexpected(CoreError::config(toml::render_error(text, config.error())));
  return std::move(*config);
}

Result<TournamentConfig> load_tournament_config(const std::filesystem::path& path) {
  return config_of_text(platform::read_utf8_file(path));
}

Result<TournamentConfig> load_recorded_config(const std::filesystem::path& path) {
  return config_of_text(platform::read_own_utf8_file(path));
}

}  // namespace vantorelle
