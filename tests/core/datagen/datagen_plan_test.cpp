// How a dataset request is spread over shards and how their answers are pooled.
#include "datagen/datagen_plan.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "../platform/temp_dir.hpp"
#include "datagen/datagen_manifest.hpp"
#include "platform/read_file.hpp"
#include "util/fnv.hpp"

namespace vantorelle {
namespace {

namespace fs = std::filesystem;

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

// The shards' spools are read in shard order; only the first `count` distinct positions are
// written, but every position is counted, and the fingerprint is that of the bytes written.
TEST(DatagenPlan, PoolKeepsShardOrderAndTheFirstOfEachRepeat) {
  testing::TempDir tmp;
  const std::vector<fs::path> spools = {tmp.path() / "0", tmp.path() / "1"};
  std::ofstream(spools[0]) << "A\nB\nC\n";
  std::ofstream(spools[1]) << "B\nD\nA\nE";  // the last line without its line feed
  for (uint64_t count : {5, 3}) {
    SCOPED_TRACE(count);
    const fs::path dataset = tmp.path() / ("dataset-" + std::to_string(count));
    auto out = LineWriter::create(dataset);
    ASSERT_TRUE(out);
    auto pool = pool_datagen_positions(spools, count, *out);
    ASSERT_TRUE(pool) << pool.error().display();
    ASSERT_TRUE(out->finish());
    const std::string expected = count == 5 ? "A\nB\nC\nD\nE\n" : "A\nB\nC\n";
    EXPECT_EQ(platform::read_file(dataset), expected);
    EXPECT_EQ(pool->received, 7U);
    EXPECT_EQ(pool->distinct, 5U);
    EXPECT_EQ(pool->fingerprint_hash, fnv1a_64(expected));
  }
}

TEST(DatagenManifest, FingerprintIsFnvOfTheBytes) {
  EXPECT_EQ(dataset_fingerprint(fnv1a_64("")), "data-v1-cbf29ce484222325");
  EXPECT_EQ(dataset_fingerprint(fnv1a_64("a")), "data-v1-af63dc4c8601ec8c");
  // Taken piece by piece, as a dataset is written, the hash is the same.
  EXPECT_EQ(fnv1a_64_extend(fnv1a_64("a\n"), "b\n"), fnv1a_64("a\nb\n"));
}

}  // namespace
}  // namespace vantorelle
