// How a dataset request is spread over shards and how their answers are pooled.
#include "datagen/datagen_plan.hpp"

#include <gtest/gtest.h>

#include "datagen/datagen_manifest.hpp"

namespace vantorelle {
namespace {

constexpr uint64_t kSpread = 0x9E3779B97F4A7C15ULL;

TEST(DatagenPlan, RequestTotalPadsByATenthAndAtLeastSixteen) {
  const std::pair<uint32_t, uint32_t> cases[] = {
      {1, 17}, {5, 21}, {160, 176}, {170, 187}, {1000, 1100}, {4294967295U, 4294967295U}};
  for (const auto& [count, total] : cases) EXPECT_EQ(datagen_request_total(count), total) << count;
}

TEST(DatagenPlan, ShardsShareTheTotalWithDerivedSeeds) {
  struct Case {
    const char* name;
    uint32_t count;
    uint64_t shards;
    uint64_t seed;
    std::vector<uint32_t> requested;
  };
  const Case cases[] = {
      {"two_of_five", 5, 2, 7, {11, 10}},
      {"three_of_thousand", 1000, 3, 0, {367, 367, 366}},
      {"seed_wraps", 3, 2, ~uint64_t{0}, {10, 9}},
  };
  for (const Case& c : cases) {
    auto plans = plan_datagen_shards(c.count, c.shards, c.seed, EngineProfile{}, "book");
    ASSERT_EQ(plans.size(), c.shards) << c.name;
    for (uint64_t i = 0; i < c.shards; ++i) {
      EXPECT_EQ(plans[i].index, i) << c.name;
      EXPECT_EQ(plans[i].seed, c.seed + i * kSpread) << c.name;
      EXPECT_EQ(plans[i].requested, c.requested[i]) << c.name;
      EXPECT_EQ(plans[i].book, "book") << c.name;
    }
  }
}

TEST(DatagenPlan, PoolKeepsShardOrderAndTheFirstOfEachRepeat) {
  std::vector<DatagenShardResult> shards = {{0, 1, 10, {"A", "B", "C"}},
                                            {1, 2, 9, {"B", "D", "A"}}};
  DatagenPool pool = pool_datagen_positions(shards);
  EXPECT_EQ(pool.fens, (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_EQ(pool.received, 6U);
}

TEST(DatagenManifest, FingerprintIsFnvOfTheBytes) {
  EXPECT_EQ(dataset_fingerprint(""), "data-v1-cbf29ce484222325");
  EXPECT_EQ(dataset_fingerprint("a"), "data-v1-af63dc4c8601ec8c");
}

}  // namespace
}  // namespace vantorelle
