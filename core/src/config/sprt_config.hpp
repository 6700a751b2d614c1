// The `sprt` table: the sequential probability ratio test that can end a two-engine match early.
//
// Reading accepts any values of the right types; the range rules belong to validation. The game
// budget of a `max-games` left out is not stored: consumers read
// effective<&SprtConfig::max_games> (config/sprt_keys.hpp), which stands for kDefaultSprtMaxGames.
#pragma once

#include <cstdint>
#include <optional>

#include "config/enums.hpp"
#include "config/table_reader.hpp"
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
const RecordDescriptor<SprtConfig>& descriptor_of<SprtConfig>();

}  // namespace vantorelle
