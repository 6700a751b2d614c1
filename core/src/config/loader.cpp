#include "config/loader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "config/single_table_hint.hpp"
#include "config/tournament_config.hpp"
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

// TOML reads every key below a table header as a key of that table, so a key of the top level
// written after one is unknown there: the failure says where it belongs, in place of the table's
// own keys.
void explain_top_level_key(toml::ParseError& error) {
  constexpr std::string_view kUnknown = "unknown field `";
  if (!error.message.starts_with(kUnknown)) return;
  const size_t end = error.message.find('`', kUnknown.size());
  if (end == std::string::npos) return;
  const std::string key = error.message.substr(kUnknown.size(), end - kUnknown.size());
  const auto& top = descriptor_of<TournamentConfig>().fields;
  if (std::ranges::none_of(top, [&](const auto& field) { return field.key == key; })) return;
  error.message = fmt::format(
      "unknown field `{}` in this table: `{}` belongs at the top of the specification, and a key "
      "written below a `[table]` header is read as that table's; move it above the first table",
      key, key);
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
  if (!config) {
    explain_top_level_key(config.error());
    return std::unexpected(CoreError::config(toml::render_error(text, config.error())));
  }
  return std::move(*config);
}

Result<TournamentConfig> load_tournament_config(const std::filesystem::path& path) {
  return config_of_text(platform::read_utf8_file(path));
}

Result<TournamentConfig> load_recorded_config(const std::filesystem::path& path) {
  return config_of_text(platform::read_own_utf8_file(path));
}

}  // namespace vantorelle
