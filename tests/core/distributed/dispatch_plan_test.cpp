/*
 * Tests how a two-engine match config is screened by check_dispatchable, cut into per-worker
 * ShardPlans by plan_shards, and turned back into a shard's own config by shard_config. It also
 * tests the helpers that build the job prefix and the base seed.
 */
#include "distributed/dispatch_plan.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <ostream>

#include "config/loader.hpp"

namespace vantorelle {
namespace {

// The extra settings go before the [[engine]] tables, so TOML reads them as top-level keys rather
// than as keys of the last engine.
TournamentConfig match(std::string_view extra) {
  std::string text =
      "[[engine]]\nname = \"A\"\ncmd = \"a\"\n[[engine]]\nname = \"B\"\ncmd = \"b\"\n";
  auto spec = parse_tournament_config(std::string(extra) + "\n" + text);
  EXPECT_TRUE(spec) << spec.error().display();
  return *spec;
}

std::vector<uint32_t> games_of(const std::vector<ShardPlan>& plans) {
  std::vector<uint32_t> games;
  for (const auto& p : plans) games.push_back(p.games);
  return games;
}

struct SplitCase {
  const char* name;
  const char* spec;
  size_t workers;
  std::vector<uint32_t> games;
  friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }
};

class ShardSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ShardSplit, GamesPerShardAddUpToTheMatch) {
  auto spec = match(GetParam().spec);
  ASSERT_TRUE(check_dispatchable(spec));
  auto plans = plan_shards(spec, GetParam().workers, 1, "job");
  ASSERT_TRUE(plans) << plans.error();
  EXPECT_EQ(games_of(*plans), GetParam().games);
  // The expected split must itself sum to the config's games.
  EXPECT_EQ(std::accumulate(GetParam().games.begin(), GetParam().games.end(), 0u), spec.games);
}

// Paired games split by pairs: 10 games are 5 pairs, so three workers get 2, 2 and 1 pairs, which
// is 4, 4 and 2 games. Single games split one by one: 5 over two workers gives 3 and 2. Earlier
// shards take the remainder.
INSTANTIATE_TEST_SUITE_P(
    Splits, ShardSplit,
    ::testing::Values(SplitCase{"ten_paired_over_three", "games = 10", 3, {4, 4, 2}},
                      SplitCase{"five_single_over_two", "games = 5\nrepeat = false", 2, {3, 2}},
                      SplitCase{"two_single_over_two", "games = 2\nrepeat = false", 2, {1, 1}},
                      SplitCase{"one_worker_takes_all", "games = 20", 1, {20}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ShardPlanning, MoreWorkersThanUnitsAreRefused) {
  // Two paired games are one pair, which two workers cannot share.
  auto plans = plan_shards(match("games = 2"), 2, 1, "job");
  ASSERT_FALSE(plans);
  EXPECT_EQ(plans.error(),
            "2 worker(s) cannot share 1 game pair(s): each worker needs at least one");
  auto singles = plan_shards(match("games = 1\nrepeat = false"), 2, 1, "job");
  ASSERT_FALSE(singles);
  EXPECT_EQ(singles.error(), "2 worker(s) cannot share 1 game(s): each worker needs at least one");
}

TEST(ShardPlanning, SeedsEventsAndJobIds) {
  auto plans = plan_shards(match("games = 4\nevent = \"Nightly\""), 2, 42, "run");
  ASSERT_TRUE(plans);
  // Shard 1 gets the base seed and shard 2 gets the base plus the constant.
  EXPECT_EQ((*plans)[0].seed, 42u);
  EXPECT_EQ((*plans)[1].seed, 42u + 0x9E3779B97F4A7C15ULL);
  EXPECT_EQ((*plans)[0].event, "Nightly \u00b7 shard 1/2");
  EXPECT_EQ((*plans)[1].event, "Nightly \u00b7 shard 2/2");
  EXPECT_EQ((*plans)[0].job_id, "run-001");
  EXPECT_EQ((*plans)[1].job_id, "run-002");

  auto unnamed = plan_shards(match("games = 4"), 2, ~0ULL, "run");
  ASSERT_TRUE(unnamed);
  EXPECT_EQ((*unnamed)[0].event, "Distributed match \u00b7 shard 1/2");
  // Seed arithmetic is unsigned, so ~0 plus the constant wraps modulo 2^64.
  EXPECT_EQ((*unnamed)[1].seed, ~0ULL + 0x9E3779B97F4A7C15ULL);  // wraps

  auto shard = shard_config(match("games = 4\nevent = \"Nightly\"\nseed = 42"), (*plans)[1]);
  // The shard config takes its games, seed and event from the plan and keeps both engines.
  EXPECT_EQ(shard.games, 2u);
  EXPECT_EQ(shard.seed, 42u + 0x9E3779B97F4A7C15ULL);
  EXPECT_EQ(shard.event, "Nightly \u00b7 shard 2/2");
  EXPECT_EQ(shard.engine.size(), 2u);
}

TEST(ShardPlanning, ThousandthShardIdHasFourDigits) {
  auto plans = plan_shards(match("games = 1000\nrepeat = false"), 1000, 0, "p");
  ASSERT_TRUE(plans);
  EXPECT_EQ(plans->front().job_id, "p-001");
  // Job ids are padded to three digits and widen past 999.
  EXPECT_EQ(plans->back().job_id, "p-1000");
}

struct RefusedCase {
  const char* name;
  const char* spec;
  const char* message;
  friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
};

class NotDispatchable : public ::testing::TestWithParam<RefusedCase> {};

// The order of checks matters: "rounds = 2" with odd games reports rounds, not parity.
TEST_P(NotDispatchable, FirstFailingCheckSpeaks) {
  auto checked = check_dispatchable(match(GetParam().spec));
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Checks, NotDispatchable,
    ::testing::Values(
        RefusedCase{"round_robin", "format = \"round-robin\"",
                    "distributed dispatch currently requires a two-engine match"},
        RefusedCase{
            "sprt", "[sprt]\nelo0 = 0.0\nelo1 = 5.0",
            "distributed dispatch does not split a sequential SPRT; use a fixed-game match"},
        RefusedCase{"two_rounds_before_odd_games", "rounds = 2\ngames = 7",
                    "distributed dispatch requires rounds = 1; fold the desired total into games"},
        RefusedCase{"no_games", "games = 0", "distributed dispatch needs at least one game"},
        RefusedCase{"odd_paired", "games = 7",
                    "paired distributed matches need an even games count"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(NotDispatchable, ThreeEnginesAreRefused) {
  auto spec = match("");
  spec.engine.push_back(spec.engine.front());
  auto checked = check_dispatchable(spec);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error(), "distributed dispatch currently requires a two-engine match");
}

TEST(JobPrefix, KeepsOnlyPermittedCharactersUpToEighty) {
  // Only ASCII letters, digits, '-' and '_' survive, so the spaces, the slash and both bytes of é
  // are dropped.
  EXPECT_EQ(job_prefix_from_option("my job/2026 caf\u00e9_x-1"), "myjob2026caf_x-1");
  std::string long_option(100, 'a');
  EXPECT_EQ(job_prefix_from_option(long_option), std::string(80, 'a'));
  // Filtering comes before the 80-character cut, so the leading ".:" costs nothing and only the
  // trailing "c" is cut.
  EXPECT_EQ(job_prefix_from_option(".:" + std::string(80, 'b') + "c"), std::string(80, 'b'));
  auto refused = job_prefix_from_option("./:!");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "--job must contain at least one ASCII letter, digit, '-' or '_'");
}

TEST(JobPrefix, DefaultAndBaseSeed) {
  EXPECT_EQ(default_job_prefix(1000, 7), "dispatch-1007-7");
  EXPECT_EQ(dispatch_base_seed(42, 1000, 7), 42u);
  // With no seed given, the base is 1000 XOR 7, which is 1007, the same number that appears in the
  // default prefix.
  EXPECT_EQ(dispatch_base_seed(std::nullopt, 1000, 7), 1000u ^ 7u);
}

}  // namespace
}  // namespace vantorelle
