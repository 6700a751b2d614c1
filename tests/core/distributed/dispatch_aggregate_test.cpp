/*
 * Checks how DispatchAggregate takes one anchor engine's row from each standings list given to
 * add_anchor_row, and how finish_aggregate turns the summed counts into a score, an Elo difference
 * and its error margin. Each test fills the aggregate with lists first and calls finish_aggregate
 * only afterwards, then reads its fields.
 */
#include "distributed/dispatch_aggregate.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantorelle {
namespace {

// Sets games to wins plus losses plus draws, so every row fed to the aggregate is self-consistent;
// the fault counters keep whatever StandingRow starts them at.
StandingRow row(std::string name, uint64_t wins, uint64_t losses, uint64_t draws) {
  StandingRow r;
  r.name = std::move(name);
  r.wins = wins;
  r.losses = losses;
  r.draws = draws;
  r.games = wins + losses + draws;
  return r;
}

TEST(DispatchAggregate, SixTwoTwoGivesTheKnownFigures) {
  DispatchAggregate a{.anchor = "A"};
  // B's row comes first, so the anchor has to be found by name, not by position.
  add_anchor_row(a, {row("B", 2, 6, 2), row("A", 6, 2, 2)});
  finish_aggregate(a);
  EXPECT_EQ(a.games, 10u);
  // A's 6-2-2 gives (6 + 2/2) / 10 = 0.7, and -400 × log10(1/0.7 − 1) ≈ 147.19.
  EXPECT_DOUBLE_EQ(a.score, 0.7);
  EXPECT_NEAR(a.elo, 147.19, 0.005);
  EXPECT_NEAR(a.elo_error, 205.09, 0.005);
}

TEST(DispatchAggregate, OnlyTheFirstAnchorRowOfEachListCounts) {
  DispatchAggregate a{.anchor = "A"};
  auto first = row("A", 1, 0, 0);
  first.time_losses = 1;
  first.crashes = 2;
  first.illegal = 3;
  add_anchor_row(a, {first, row("A", 50, 0, 0)});
  add_anchor_row(a, {row("a", 9, 9, 9)});  // names compare byte for byte
  add_anchor_row(a, {row("A", 0, 2, 1)});
  // The first list adds 1-0-0 and the third adds 0-2-1; the 50-win duplicate and the lowercase "a"
  // add nothing, which gives 1, 2, 1 and 4 games.
  EXPECT_EQ(a.wins, 1u);
  EXPECT_EQ(a.losses, 2u);
  EXPECT_EQ(a.draws, 1u);
  EXPECT_EQ(a.games, 4u);
  EXPECT_EQ(a.time_losses, 1u);
  EXPECT_EQ(a.crashes, 2u);
  EXPECT_EQ(a.illegal, 3u);
}

TEST(DispatchAggregate, SumsSaturateInsteadOfWrapping) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  DispatchAggregate a{.anchor = "A"};
  add_anchor_row(a, {row("A", kMax - 1, 0, 0)});
  add_anchor_row(a, {row("A", 3, 1, 0)});
  // (kMax − 1) + 3 stops at kMax, and games, which reach kMax − 1 + 4, stop there too.
  EXPECT_EQ(a.wins, kMax);
  EXPECT_EQ(a.games, kMax);
  EXPECT_EQ(a.losses, 1u);
}

// An even score is a plain zero, never the negative zero that -400 times log10(1) gives.
TEST(DispatchAggregate, NothingCountedIsAnEvenScoreWithAPlainZeroElo) {
  DispatchAggregate a{.anchor = "A"};
  finish_aggregate(a);
  EXPECT_EQ(a.score, 0.5);
  EXPECT_EQ(a.elo, 0.0);
  EXPECT_FALSE(std::signbit(a.elo));
  EXPECT_NEAR(a.elo_error, 680.97, 0.005);
}

TEST(DispatchAggregate, ExtremeScoresStayFinite) {
  DispatchAggregate all_wins{.anchor = "A"};
  add_anchor_row(all_wins, {row("A", 10, 0, 0)});
  finish_aggregate(all_wins);
  EXPECT_TRUE(std::isfinite(all_wins.elo));
  // A perfect score has no finite -400 × log10 value, yet the Elo must stay finite and near 3600.
  EXPECT_NEAR(all_wins.elo, 3600, 1);
  EXPECT_TRUE(std::isfinite(all_wins.elo_error));

  DispatchAggregate all_draws{.anchor = "A"};
  add_anchor_row(all_draws, {row("A", 0, 0, 10)});
  finish_aggregate(all_draws);
  EXPECT_FALSE(std::signbit(all_draws.elo));
  EXPECT_NEAR(all_draws.elo_error, 0.0, 1e-3);
}

}  // namespace
}  // namespace vantorelle
