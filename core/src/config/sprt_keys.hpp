// The key declarations of the `sprt` table.
//
// Kept apart from the record, which most files need without its key list.
#pragma once

#include <string_view>
#include <tuple>

#include "config/enum_reader.hpp"
#include "config/key_declaration.hpp"
#include "config/sprt_config.hpp"

namespace vantorelle {

// The key list of the `sprt` table, beside the reading descriptor. Max-games carries no
// when_absent text here, but absent_means declares kDefaultSprtMaxGames as the value an empty
// max_games stands for.
template <>
struct RecordKeys<SprtConfig> {
  // Matches kSprtDescriptor's type name.
  static constexpr std::string_view kTypeName = "SprtConfig";
  // Same order as kSprtFields: elo0 and elo1 are required, max-games stays empty when absent, and
  // the others keep their defaults.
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
                        .peers = "`rounds` and `games` do not bound an SPRT match here"})
          .absent_means(kDefaultSprtMaxGames),
      key<&SprtConfig::model, read_enum<EloModel>>(
          "model", {.meaning = "the Elo model `elo0` and `elo1` are given in"}));
};

}  // namespace vantorelle
