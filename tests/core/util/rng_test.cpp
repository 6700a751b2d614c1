// Golden outputs of the generator. Stored runs replay their schedules and openings from a seed,
// so these numbers must never change. They were computed with an independent implementation of
// SplitMix64, xoshiro256**, Lemire's bounded draw and the Fisher-Yates shuffle.
#include "util/rng.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace vantorelle {
namespace {

TEST(Rng, RawOutputs) {
  Rng zero(0);
  EXPECT_EQ(zero.next_u64(), 0x99ec5f36cb75f2b4u);
  EXPECT_EQ(zero.next_u64(), 0xbf6e1f784956452au);
  EXPECT_EQ(zero.next_u64(), 0x1a5f849d4933e6e0u);
  EXPECT_EQ(zero.next_u64(), 0x6aa594f1262d2d2cu);
  Rng rng(42);
  EXPECT_EQ(rng.next_u64(), 0x15780b2e0c2ec716u);
  EXPECT_EQ(rng.next_u64(), 0x6104d9866d113a7eu);
  EXPECT_EQ(rng.next_u64(), 0xae17533239e499a1u);
  EXPECT_EQ(rng.next_u64(), 0xecb8ad4703b360a1u);
}

TEST(Rng, BoundedDraws) {
  const struct {
    std::uint64_t bound;
    std::vector<std::uint64_t> draws;
  } cases[] = {
      {960, {80, 363, 652, 887, 952, 738, 690, 816, 730, 560}},
      {6, {0, 2, 4, 5, 5, 4, 4, 5, 4, 3}},
      // Half of all raw outputs are rejected for this bound.
      {(std::uint64_t{1} << 63) + 1,
       {9147776489032658738u, 7099593415032875292u, 6633989454467100377u, 7022439175346172479u}},
  };
  for (const auto& c : cases) {
    Rng rng(42);
    for (const std::uint64_t expected : c.draws) EXPECT_EQ(rng.below(c.bound), expected) << c.bound;
  }
  Rng rng(42);
  EXPECT_EQ(rng.below(0), 0u);
  EXPECT_EQ(rng.below(1), 0u);
}

TEST(Rng, ShuffleOf960Numbers) {
  std::vector<int> numbers(960);
  std::iota(numbers.begin(), numbers.end(), 0);
  Rng rng(42);
  rng.shuffle(std::span(numbers));
  const std::vector<int> head(numbers.begin(), numbers.begin() + 16);
  EXPECT_EQ(head, (std::vector<int>{792, 223, 12, 375, 528, 584, 84, 844, 236, 793, 888, 318, 474,
                                    193, 76, 53}));
  const std::vector<int> tail(numbers.end() - 8, numbers.end());
  EXPECT_EQ(tail, (std::vector<int>{810, 686, 735, 948, 884, 651, 363, 80}));
  long long weighted = 0;
  for (std::size_t i = 0; i < numbers.size(); ++i)
    weighted += static_cast<long long>(i) * numbers[i];
  EXPECT_EQ(weighted, 221946603);
}

}  // namespace
}  // namespace vantorelle
