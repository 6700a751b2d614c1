// A search speed summed over the games of a run, with what its spread over those games needs.
//
// A speed is nodes over time, summed over games: one side's (two terms, nodes then time) or the
// anchor's over its opponent's in the same games (four terms, the anchor's nodes and time, then
// the opponent's). Its spread comes from how each game's share of the terms varies: the
// logarithm of the figure, linearised in the terms, is a sum over games whose mean is zero, so
// the sums of the terms' products pair by pair are all it needs. A run of any length is kept in a
// few numbers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace vantorelle {

template <size_t Terms>
struct SpeedSums {
  static_assert(Terms == 2 || Terms == 4);
  uint64_t games = 0;
  std::array<double, Terms> totals{};
  // Products in the order (0,0), (0,1), .. (0,n-1), (1,1), .. (n-1,n-1).
  std::array<double, Terms*(Terms + 1) / 2> products{};
  std::array<uint64_t, Terms / 2> moves{};  // the timed moves of each side
  friend bool operator==(const SpeedSums&, const SpeedSums&) = default;
};

using OwnSpeedSums = SpeedSums<2>;
using PairedSpeedSums = SpeedSums<4>;

// Counts one game: its terms, and the timed moves of each side.
template <size_t Terms>
void add_game(SpeedSums<Terms>& sums, const std::array<double, Terms>& terms,
              const std::array<uint64_t, Terms / 2>& moves) {
  ++sums.games;
  size_t product = 0;
  for (size_t i = 0; i < Terms; ++i) {
    sums.totals[i] += terms[i];
    for (size_t j = i; j < Terms; ++j) sums.products[product++] += terms[i] * terms[j];
  }
  for (size_t side = 0; side < Terms / 2; ++side) sums.moves[side] += moves[side];
}

// Nodes over time (per unit of the time terms), the opponent's dividing the anchor's; nothing
// without a game.
template <size_t Terms>
std::optional<double> speed_of(const SpeedSums<Terms>& sums) {
  if (sums.games == 0) return std::nullopt;
  double value = sums.totals[0] / sums.totals[1];
  if constexpr (Terms == 4) value /= sums.totals[2] / sums.totals[3];
  return value;
}

// The variance of the logarithm of speed_of, from the spread of the games; needs two games.
template <size_t Terms>
double log_speed_variance(const SpeedSums<Terms>& sums) {
  if (sums.games < 2) return 0.0;
  std::array<double, Terms> gradient{};
  for (size_t i = 0; i < Terms; ++i) {
    const double sign = (i % 2 == 0) == (i / 2 == 0) ? 1.0 : -1.0;
    gradient[i] = sign / sums.totals[i];
  }
  double spread = 0.0;
  size_t product = 0;
  for (size_t i = 0; i < Terms; ++i) {
    for (size_t j = i; j < Terms; ++j) {
      const double weight = i == j ? 1.0 : 2.0;
      spread += weight * gradient[i] * gradient[j] * sums.products[product++];
    }
  }
  const auto n = static_cast<double>(sums.games);
  return spread > 0.0 ? spread * n / (n - 1.0) : 0.0;
}

}  // namespace vantorelle
