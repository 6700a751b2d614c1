#include "config/tournament_config.hpp"

#include <string_view>

#include "config/single_table_hint.hpp"

namespace vantorelle {

toml::ParseError detail::single_table_error(const toml::Value& value, std::string_view key) {
  toml::ParseError error = invalid_type(value, "an array");
  error.message += *single_table_hint(key);
  return error;
}

ReadResult<TournamentConfig> read_tournament_config(const toml::Value& root) {
  return read_table<TournamentConfig>(root);
}

}  // namespace vantorelle
