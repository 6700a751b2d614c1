/*
 * Holds the functions that need the full key declarations: the refusal of a single
 * `[engine]`-style table, reading the root table, and the values that derive from the
 * declarations. Those derived values are the game rules, the effective `pgn-crashes` and the
 * opening policy. Their callers need only the plain record header.
 */
#include "config/tournament_config.hpp"

#include <string_view>
#include <type_traits>

#include "config/single_table_hint.hpp"
#include "config/tournament_keys.hpp"

namespace vantorelle {

toml::ParseError detail::single_table_error(const toml::Value& value, std::string_view key) {
  toml::ParseError error = invalid_type(value, "an array");
  // The hint for this key is added to the plain "expected an array" type error.
  error.message += *single_table_hint(key);
  return error;
}

bool effective_pgn_crashes(const TournamentConfig& config) {
  return effective<&TournamentConfig::pgn_crashes>(config);
}

std::optional<AdvancePolicy> opening_policy(const TournamentConfig& config) {
  // `[openings]` comes first. Without it, standard chess takes no openings, and any other variant
  // falls back to `variant-policy`, whose declaration makes an absent value
  // AdvancePolicy::Default.
  if (config.openings) return config.openings->policy;
  if (config.variant == VariantKind::Standard) return std::nullopt;
  return effective<&TournamentConfig::variant_policy>(config);
}

GameRules game_rules(const TournamentConfig& config) {
  GameRules rules;
  // The walk visits every declared key, but only those marked given_to_games have GivenTo equal to
  // GameRules. Each of them fills its own GameRules field, and the eleven keys marked this way
  // cover the eleven fields of GameRules one for one.
  for_each_key<TournamentConfig>([&](const auto& declared) {
    using Declared = std::decay_t<decltype(declared)>;
    if constexpr (std::is_same_v<typename Declared::GivenTo, GameRules>) {
      give_effective(declared, config, rules);
    }
  });
  return rules;
}

ReadResult<TournamentConfig> read_tournament_config(const toml::Value& root) {
  return read_table<TournamentConfig>(root);
}

}  // namespace vantorelle
