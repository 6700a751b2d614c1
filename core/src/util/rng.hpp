// Rng: the one seedable pseudo-random generator of the program.
//
// xoshiro256** (Blackman and Vigna), its 256-bit state filled from the 64-bit seed by four
// SplitMix64 outputs. Bounded draws use Lemire's multiply-and-reject method, which is unbiased;
// shuffles are Fisher-Yates from the last element down.
//
// Schedules, opening orders, Chess960/DFRC start numbers and book walks are drawn from it, and a
// resumed run replays them from its stored seed. Its outputs are therefore frozen by golden tests
// (tests/core/util/rng_test.cpp): changing anything here changes every stored run.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>

namespace vantorelle {

class Rng {
 public:
  explicit Rng(std::uint64_t seed);

  // The next raw 64-bit output.
  std::uint64_t next_u64();

  // Uniform in [0, bound). A bound of 0 gives 0 without drawing.
  std::uint64_t below(std::uint64_t bound);

  // A uniformly random permutation of the items, in place.
  template <typename T>
  void shuffle(std::span<T> items) {
    for (std::size_t i = items.size(); i > 1; --i) {
      const std::size_t j = static_cast<std::size_t>(below(i));
      using std::swap;
      swap(items[i - 1], items[j]);
    }
  }

 private:
  std::array<std::uint64_t, 4> state_;
};

}  // namespace vantorelle
