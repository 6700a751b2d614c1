// The `sprt` table: the sequential probability ratio test that can end a two-engine match early.
//
// Reading accepts any values of the right types; the range rules belong to validation. The game
// budget applied when `max-games` is absent is not stored: consumers apply kDefaultSprtMaxGames.
#pragma once

#include <cstdint>
#include <optional>

#include "config/enum_reader.hpp"
#include "config/enums.hpp"
#include "config/key_declaration.hpp"
#include "util/toml.hpp"

namespace vantorelle {

// An SPRT match without `max-games` is bounded here; the test usually decides long before.
inline constexpr uint64_t kDefaultSprtMaxGames = 20000;

struct SprtConfig {
  double elo0 = 0.0;
  double elo1 = 0.0;
  double alpha = 0.05;
  double beta = 0.05;
  std::optional<uint64_t> max_games{};
  EloModel model = EloModel::Logistic;

  friend bool operator==(const SprtConfig&, const SprtConfig&) = default;
};

template <>
struct RecordKeys<SprtConfig> {
  static constexpr std::string_view kTypeName = "SprtConfig";
  static constexpr auto kList = std::make_tuple(
      required_key<&SprtConfig::elo0, read_f64>(
          "elo0", {.meaning = "Elo difference of the first engine over the second under H0"}),
      required_key<&SprtConfig::elo1, read_f64>(
          "elo1", {.meaning = "Elo difference under H1, above `elo0`"}),
      key<&SprtConfig::alpha, read_f64>(
          "alpha", {.meaning = "probability of accepting H1 wrongly, between 0 and 0.5"}),
      key<&SprtConfig::beta, read_f64>(
          "beta", {.meaning = "probability of accepting H0 wrongly, between 0 and 0.5"}),
      key<&SprtConfig::max_games, read_u64>(
          "max-games", {.meaning = "the match's game budget (an odd number is raised by one); the "
                                   "run stops undecided when it is played out; at least 2",
                        .when_absent = "20000",
                        .peers = "`rounds` and `games` do not bound an SPRT match here"}),
      key<&SprtConfig::model, read_enum<EloModel>>(
          "model", {.meaning = "the Elo model `elo0` and `elo1` are given in"}));
};

template <>
inline const RecordDescriptor<SprtConfig>& descriptor_of<SprtConfig>() {
  return keyed_descriptor<SprtConfig>();
}

}  // namespace vantorelle
