// What a search is told and how long it is awaited, for each kind of clock.
#include "game_loop/search_request.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace vantorelle {
namespace {

TimeControl sessions(std::vector<TimeControlPeriod> periods) {
  return TimeControl::sessions(std::move(periods));
}

// The 100 ms overhead, 50 ms margin and 3000 ms stall timeout are the numbers traced in the tests
// below.
EngineProfile mover_profile() {
  EngineProfile profile;
  profile.overhead_ms = 100;
  profile.timemargin_ms = 50;
  profile.stall_timeout_ms = 3000;
  return profile;
}

// White has 45000 left in a 40-move period after 3 moves. It is sent 45000 - 100 = 44900 and
// movestogo 40 - 3 = 37. It is awaited for 45000 + 50 margin = 45050, with the 3000 stall timeout
// as grace.
TEST(SearchRequest, SessionsSendBothClocksAndTheMoversMovesToGo) {
  GameClock clock = new_game_clock(sessions({{40, 60000, 1000}, {std::nullopt, 30000, 500}}),
                                   sessions({{std::nullopt, 90000, 2000}}));
  clock.side(Color::White).remaining_ms = 45000;
  clock.side(Color::White).moves_in_period = 3;
  const SearchRequest white = search_request(clock, Color::White, mover_profile());
  EXPECT_EQ(white.limits.wtime, 44900u);  // less the mover's own overhead
  EXPECT_EQ(white.limits.btime, 90000u);
  EXPECT_EQ(white.limits.winc, 1000u);
  EXPECT_EQ(white.limits.binc, 2000u);
  EXPECT_EQ(white.limits.movestogo, 37u);
  EXPECT_EQ(white.limits.movetime, std::nullopt);
  EXPECT_EQ(white.budget.budget_ms, 45050u);
  EXPECT_EQ(white.budget.grace_ms, 3000u);
  EXPECT_EQ(white.budget.flag_ms, 45050u);

  // Moving White into its second period changes the increment White is reported with to 500.
  clock.side(Color::White).period_index = 1;
  // A negative remaining time tests clamping.
  clock.side(Color::Black).remaining_ms = -20;
  const SearchRequest black = search_request(clock, Color::Black, mover_profile());
  EXPECT_EQ(black.limits.wtime, 45000u);  // the other side's overhead is not taken off
  EXPECT_EQ(black.limits.btime, 0u);      // never below 0
  EXPECT_EQ(black.limits.winc, 500u);
  // Black's only period has no move count, so movestogo is left out.
  EXPECT_EQ(black.limits.movestogo, std::nullopt);
  EXPECT_EQ(black.limits.period, 0u);
  // The -20 is clamped to 0 before the margin is added, giving 50 rather than 30.
  EXPECT_EQ(black.budget.budget_ms, 50u);
  EXPECT_EQ(black.budget.flag_ms, 50u);  // the margin alone
}

// Depth and node limits from the profile pass through unchanged for every kind of clock.
TEST(SearchRequest, FixedTimeUnlimitedAndMixedClocks) {
  EngineProfile profile = mover_profile();
  profile.search_limits.depth = 12;
  profile.search_limits.nodes = 5000;

  const SearchRequest fixed =
      search_request(new_game_clock(TimeControl::per_move(500), TimeControl::per_move(500)),
                     Color::Black, profile);
  // Fixed time is sent as movetime: 500 - 100 overhead = 400. The budget is 500 + 50 margin = 550,
  // and no clock fields are sent.
  EXPECT_EQ(fixed.limits.movetime, 400u);
  EXPECT_EQ(fixed.limits.wtime, std::nullopt);
  EXPECT_EQ(fixed.limits.btime, std::nullopt);
  EXPECT_EQ(fixed.limits.depth, 12u);
  EXPECT_EQ(fixed.limits.nodes, 5000u);
  EXPECT_EQ(fixed.budget.budget_ms, 550u);
  EXPECT_EQ(fixed.budget.flag_ms, 550u);

  const SearchRequest tiny = search_request(
      new_game_clock(TimeControl::per_move(30), TimeControl::unlimited()), Color::White, profile);
  // 30 ms is less than the 100 ms overhead, so movetime stops at 0 instead of wrapping.
  EXPECT_EQ(tiny.limits.movetime, 0u);

  const SearchRequest unlimited = search_request(
      new_game_clock(TimeControl::unlimited(), TimeControl::unlimited()), Color::White, profile);
  EXPECT_EQ(unlimited.limits.movetime, std::nullopt);
  EXPECT_EQ(unlimited.limits.wtime, std::nullopt);
  EXPECT_EQ(unlimited.limits.depth, 12u);
  // Unlimited time gives no budget, but the stall timeout still sets the grace.
  EXPECT_EQ(unlimited.budget.budget_ms, std::nullopt);
  EXPECT_EQ(unlimited.budget.grace_ms, 3000u);
  EXPECT_EQ(unlimited.budget.flag_ms, std::nullopt);

  const SearchRequest mixed =
      search_request(new_game_clock(sessions({{std::nullopt, 10000, 0}}), TimeControl::unlimited()),
                     Color::White, profile);
  // Only the side with a clock is sent a time: 10000 - 100 = 9900. The budget is 10000 + 50 =
  // 10050.
  EXPECT_EQ(mixed.limits.wtime, 9900u);
  EXPECT_EQ(mixed.limits.btime, std::nullopt);
  EXPECT_EQ(mixed.budget.budget_ms, 10050u);
}

// Each case adds two values whose sum overflows uint64, and the budget is capped at the maximum.
TEST(SearchRequest, HugeTimesAndMarginsSaturateInsteadOfWrapping) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::string what;
    TimeControl control;
    std::uint64_t timemargin_ms;
  };
  const Case cases[] = {
      {"largest fixed time per move with a margin", TimeControl::per_move(kMax), 1000},
      {"fixed time per move with the largest margin", TimeControl::per_move(500), kMax},
      {"a clock with the largest margin", sessions({{std::nullopt, 60000, 0}}), kMax},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EngineProfile profile = mover_profile();
    profile.timemargin_ms = c.timemargin_ms;
    const SearchRequest request =
        search_request(new_game_clock(c.control, c.control), Color::White, profile);
    EXPECT_EQ(request.budget.budget_ms, kMax);
  }
}

}  // namespace
}  // namespace vantorelle
