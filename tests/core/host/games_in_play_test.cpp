#include "host/games_in_play.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace vantorelle {
namespace {

// The games in play at once and what their engines can reach: without a limit, every worker's
// game of the two largest engines; under one, only what games of two participants reach within
// it, which need not be the limit.
TEST(GamesInPlay, TheMostTheEnginesOfTheGamesAtOnceCanDeclare) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    const char* name;
    std::vector<std::uint64_t> estimates;
    std::uint64_t concurrency;
    std::optional<std::uint64_t> max_memory_mb;
    GamesInPlay expected;
  };
  const std::vector<std::uint64_t> four_large(4, 12064);
  const Case cases[] = {
      {"no limit: every worker plays the two largest", {100, 12064, 300, 12064}, 4, {}, {4, 96512}},
      {"a limit that admits one such game", four_large, 4, 32000, {1, 24128}},
      {"a limit that admits two", four_large, 4, 50000, {2, 48256}},
      {"no more games than workers", four_large, 1, 1000000, {1, 24128}},
      // Games of 10000, 17064 and 24128 MiB under 32000: three of the smallest reach 30000, and
      // no mix of the larger ones comes nearer.
      {"mixed engines reach less than the limit", {5000, 5000, 12064, 12064}, 4, 32000, {3, 30000}},
      {"a lone participant plays a game of its own size", {500}, 3, 1200, {2, 1000}},
      {"a limit no game fits", {700, 700}, 2, 1000, {0, 0}},
      {"no participants", {}, 2, {}, {0, 0}},
      {"concurrency 0 counts as one worker", {64, 64}, 0, {}, {1, 128}},
      {"sums saturate", {kMax, kMax}, 3, {}, {3, kMax}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(games_in_play(c.estimates, {}, c.concurrency, c.max_memory_mb), c.expected);
  }
}

// A gauntlet's pool engines never play each other: their games count only where seeds meet them.
TEST(GamesInPlay, OnlyParticipantsThatMeetMakeAGame) {
  const std::vector<std::uint64_t> small_anchor = {1000, 12000, 12000, 12000};
  EXPECT_EQ(games_in_play(small_anchor, {.seeds = 1}, 4, {}), (GamesInPlay{4, 52000}));
  EXPECT_EQ(games_in_play(small_anchor, {}, 4, {}), (GamesInPlay{4, 96000}));
  // Under 25000 MiB one game fits at a time: the anchor's, or in a round robin two pool engines'.
  EXPECT_EQ(games_in_play(small_anchor, {.seeds = 1}, 4, 25000), (GamesInPlay{1, 13000}));
  EXPECT_EQ(games_in_play(small_anchor, {}, 4, 25000), (GamesInPlay{1, 24000}));
  // Seeds that do not meet make no game of two seeds.
  const std::vector<std::uint64_t> two_seeds = {9000, 9000, 100};
  EXPECT_EQ(games_in_play(two_seeds, {.seeds = 2}, 1, {}), (GamesInPlay{1, 9100}));
  EXPECT_EQ(games_in_play(two_seeds, {.seeds = 2, .seeds_meet = true}, 1, {}),
            (GamesInPlay{1, 18000}));
  EXPECT_EQ(games_in_play(two_seeds, {.seeds = 2}, 1, 9000), (GamesInPlay{0, 0}));
}

// A field whose games make more totals than are worth going through is still bounded: by the
// limit, and by the most games of the largest size.
TEST(GamesInPlay, ManyDistinctGamesAreBoundedByTheLimit) {
  std::vector<std::uint64_t> estimates;
  for (std::uint64_t mb = 1000; mb < 1400; ++mb) estimates.push_back(mb);
  const GamesInPlay in_play = games_in_play(estimates, {}, 64, 100000);
  EXPECT_EQ(in_play.games, 49u);  // 100000 / 2001, the smallest game
  EXPECT_LE(in_play.memory_mb, 100000u);
  EXPECT_GE(in_play.memory_mb, 99000u);
}

}  // namespace
}  // namespace vantorelle
