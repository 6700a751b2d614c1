#include "config/loader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "config/key_tables.hpp"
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

// The key that an "unknown field" failure names, or nothing for another failure.
std::optional<std::string> unknown_key(const toml::ParseError& error) {
  constexpr std::string_view kUnknown = "unknown field `";
  if (!error.message.starts_with(kUnknown)) return std::nullopt;
  const size_t end = error.message.find('`', kUnknown.size());
  if (end == std::string::npos) return std::nullopt;
  return error.message.substr(kUnknown.size(), end - kUnknown.size());
}

// TOML reads every key below a table header as a key of that table, so a key of the top level
// written after one is unknown there: the failure says where it belongs, in place of the table's
// own keys. A key of a table written at the top level (above the first header, or with no header
// at all) is answered with the tables it belongs in, in place of the top level's long list; one
// written in another table is told them after that table's keys, which it may have misspelt.
void explain_key_of_another_table(const toml::Value& document, toml::ParseError& error) {
  const std::optional<std::string> key = unknown_key(error);
  if (!key) return;
  const auto& top = descriptor_of<TournamentConfig>().fields;
  if (std::ranges::any_of(top, [&](const auto& field) { return field.key == *key; })) {
    error.message = fmt::format(
        "unknown field `{}` in this table: `{}` belongs at the top of the specification, and a "
        "key written below a `[table]` header is read as that table's; move it above the first "
        "table",
        *key, *key);
    return;
  }
  const std::vector<std::string> tables = tables_declaring(*key);
  if (tables.empty()) return;
  std::string named;
  for (size_t i = 0; i < tables.size(); ++i) {
    const char* between = i == 0 ? "" : i + 1 == tables.size() ? " or " : ", ";
    named += fmt::format("{}`{}`", between, tables[i]);
  }
  const std::string where =
      fmt::format("`{}` belongs in the {} table; write it below {}", *key, named,
                  tables.size() == 1 ? fmt::format("the `{}` header", tables[0])
                                     : std::string("one of those headers"));
  const toml::Entry* at_top = document.as_table()->find(*key);
  if (at_top != nullptr && error.span == at_top->key_span) {
    error.message =
        fmt::format("unknown field `{}` at the top of the specification: {}", *key, where);
  } else {
    error.message += "; " + where;
  }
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
    explain_key_of_another_table(*document, config.error());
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
