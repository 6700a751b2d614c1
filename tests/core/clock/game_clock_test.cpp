/*
 * Tests the per-side game clock. new_game_clock builds a GameClock from one TimeControl per
 * colour. charge_move bills a move's elapsed time against a ClockSide, updating remaining_ms,
 * period_index and moves_in_period and reporting a flag. credit_hourglass hands charged time to
 * the opponent, and time_to_flag must give exactly the longest move charge_move accepts. Every
 * case checks exact millisecond results, including saturation at the integer limits.
 */
#include "clock/game_clock.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace vantorelle {
namespace {

// Builds a period-based control, then sets its delay kind, delay length and hourglass flag through
// session(), so each test can combine them freely.
TimeControl sessions(std::vector<TimeControlPeriod> periods, DelayKind delay = DelayKind::None,
                     uint64_t delay_ms = 0, bool hourglass = false) {
  TimeControl tc = TimeControl::sessions(std::move(periods));
  tc.session()->delay_kind = delay;
  tc.session()->delay_ms = delay_ms;
  tc.session()->hourglass = hourglass;
  return tc;
}

// Both colours get the same control. The side is returned by value, so charges made on it leave no
// clock behind.
ClockSide side_of(const TimeControl& tc) {
  return new_game_clock(tc, tc).side(Color::White);
}

TEST(GameClock, StartsEachSideFromItsControl) {
  GameClock clock = new_game_clock(TimeControl::unlimited(), TimeControl::per_move(1500));
  EXPECT_EQ(clock.side(Color::White).remaining_ms, 9223372036854775807);
  EXPECT_EQ(clock.side(Color::Black).remaining_ms, 1500);
  // Two periods: 40 moves in 5400000 ms with a 30000 ms increment, then sudden death on 900000 ms.
  // A per-move limit of the uint64 maximum saturates to the int64 maximum.
  GameClock periods = new_game_clock(sessions({{40, 5400000, 30000}, {std::nullopt, 900000, 0}}),
                                     TimeControl::per_move(18446744073709551615ULL));
  EXPECT_EQ(periods.side(Color::White).remaining_ms, 5400000);
  EXPECT_EQ(periods.side(Color::White).period_index, 0U);
  EXPECT_EQ(periods.side(Color::White).moves_in_period, 0U);
  EXPECT_EQ(periods.side(Color::Black).remaining_ms, 9223372036854775807);
}

// Started with one increment, a clock of an increment alone lets the first move be played; the
// other forms start as they always do.
TEST(GameClock, StartingWithTheIncrementAddsTheFirstPeriodsIncrement) {
  const TimeControl increment_only = sessions({{std::nullopt, 0, 50}});
  GameClock clock =
      new_game_clock(increment_only, TimeControl::per_move(1500), ClockStart::BasePlusIncrement);
  EXPECT_EQ(clock.side(Color::White).remaining_ms, 50);
  EXPECT_EQ(clock.side(Color::Black).remaining_ms, 1500);
  // Starting at 50, the move uses 40 and gains the 50 increment: 50 - 40 + 50 = 60.
  MoveCharge charge = charge_move(clock.side(Color::White), 40, 0);
  EXPECT_FALSE(charge.flagged);
  EXPECT_EQ(clock.side(Color::White).remaining_ms, 60);
  // With the default start the side begins at the bare base, 0.
  EXPECT_EQ(new_game_clock(increment_only, increment_only).side(Color::White).remaining_ms, 0);

  GameClock periods = new_game_clock(sessions({{40, 5400000, 30000}, {std::nullopt, 900000, 0}}),
                                     TimeControl::unlimited(), ClockStart::BasePlusIncrement);
  // The first period's base plus its increment: 5400000 + 30000.
  EXPECT_EQ(periods.side(Color::White).remaining_ms, 5430000);
  EXPECT_EQ(periods.side(Color::Black).remaining_ms, 9223372036854775807);
}

TEST(GameClock, UnlimitedIsNeverCharged) {
  ClockSide side = side_of(TimeControl::unlimited());
  // The elapsed time is still reported as charged, but remaining stays at the int64 maximum.
  MoveCharge charge = charge_move(side, 86400000, 0);
  EXPECT_FALSE(charge.flagged);
  EXPECT_EQ(charge.charged_ms, 86400000U);
  EXPECT_EQ(side.remaining_ms, 9223372036854775807);
}

TEST(GameClock, FixedTimePerMove) {
  ClockSide side = side_of(TimeControl::per_move(1000));
  // The limit is 1000 plus the 50 ms margin, 1050. Remaining is reset to 1000 for each move
  // instead of being drawn down.
  EXPECT_FALSE(charge_move(side, 1050, 50).flagged);
  EXPECT_EQ(side.remaining_ms, 1000);
  // One millisecond over flags, and the full elapsed time is subtracted: 1000 - 1051 = -51.
  MoveCharge late = charge_move(side, 1051, 50);
  EXPECT_TRUE(late.flagged);
  EXPECT_EQ(late.charged_ms, 1051U);
  EXPECT_EQ(side.remaining_ms, -51);
}

TEST(GameClock, ChargeUpToTheMarginAndIncrement) {
  struct Case {
    int64_t remaining;
    uint64_t elapsed, margin;
    bool flagged;
    int64_t after;
  };
  // One sudden-death period with a 10 ms increment.
  const Case cases[] = {
      {100, 100, 0, false, 10},    // using exactly the time left leaves the increment
      {100, 101, 0, true, -1},     // one more flags, without increment
      {100, 150, 50, false, -40},  // the margin may be used
      {100, 151, 50, true, -51},  {0, 20, 20, false, -10},  // nothing left: only the margin
      {-30, 20, 20, false, -40},                            // a negative remainder counts as none
      {-30, 21, 20, true, -51},
  };
  // A move flags when elapsed exceeds max(remaining, 0) plus the margin. Elapsed is subtracted
  // from the real remainder, and the 10 ms increment is added only when the move does not flag.
  // For example, 100 - 150 + 10 = -40. A flagged move is not counted in moves_in_period.
  for (const auto& c : cases) {
    ClockSide side = side_of(sessions({{std::nullopt, 1000, 10}}));
    side.remaining_ms = c.remaining;
    MoveCharge charge = charge_move(side, c.elapsed, c.margin);
    EXPECT_EQ(charge.flagged, c.flagged) << c.remaining << " " << c.elapsed;
    EXPECT_EQ(charge.charged_ms, c.elapsed);
    EXPECT_EQ(side.remaining_ms, c.after) << c.remaining << " " << c.elapsed;
    EXPECT_EQ(side.moves_in_period, c.flagged ? 0U : 1U);
  }
}

TEST(GameClock, RepeatingPeriodBeginsAgain) {
  ClockSide side = side_of(sessions({{40, 60000, 0}}));
  // 39 moves of 1000 from 60000 leave 21000. The 40th leaves 20000, adds the base again to reach
  // 80000, and restarts the only period.
  for (int move = 1; move < 40; ++move) charge_move(side, 1000, 0);
  EXPECT_EQ(side.remaining_ms, 21000);
  EXPECT_EQ(side.moves_in_period, 39U);
  charge_move(side, 1000, 0);
  EXPECT_EQ(side.remaining_ms, 80000);
  EXPECT_EQ(side.period_index, 0U);
  EXPECT_EQ(side.moves_in_period, 0U);
}

TEST(GameClock, NextPeriodAfterItsMoves) {
  ClockSide side = side_of(sessions({{40, 5400000, 30000}, {std::nullopt, 900000, 30000}}));
  // Each move costs 100000 less the 30000 increment, 70000 net.
  for (int move = 1; move < 40; ++move) charge_move(side, 100000, 0);
  EXPECT_EQ(side.remaining_ms, 5400000 - 39 * 70000);
  charge_move(side, 100000, 0);
  // The 40th move earns its increment, then the second period's base arrives.
  EXPECT_EQ(side.remaining_ms, 5400000 - 40 * 70000 + 900000);
  EXPECT_EQ(side.period_index, 1U);
  EXPECT_EQ(side.moves_in_period, 0U);
  for (int move = 0; move < 100; ++move) charge_move(side, 30000, 0);
  EXPECT_EQ(side.period_index, 1U);  // sudden death has no end
  EXPECT_EQ(side.moves_in_period, 100U);
}

TEST(GameClock, DelaysAreDeductedBeforeCharging) {
  for (DelayKind kind : {DelayKind::Simple, DelayKind::Bronstein}) {
    // Both delay kinds give the same results here. With a 2000 ms delay, 1500 elapsed charges
    // nothing. 2500 charges 500, so 10100 - 500 + 100 = 9700.
    ClockSide side = side_of(sessions({{std::nullopt, 10000, 100}}, kind, 2000));
    MoveCharge quick = charge_move(side, 1500, 0);
    EXPECT_FALSE(quick.flagged);
    EXPECT_EQ(quick.charged_ms, 0U);
    EXPECT_EQ(side.remaining_ms, 10100);  // the increment is still added
    MoveCharge slow = charge_move(side, 2500, 0);
    EXPECT_EQ(slow.charged_ms, 500U);
    EXPECT_EQ(side.remaining_ms, 9700);
    // The delay also stretches what a side may use before it flags.
    side.remaining_ms = 100;
    // The allowance is the 100 left plus the 2000 delay, 2100.
    EXPECT_FALSE(charge_move(side, 2100, 0).flagged);
    side.remaining_ms = 100;
    EXPECT_TRUE(charge_move(side, 2101, 0).flagged);
  }
}

TEST(GameClock, HourglassCreditsTheChargedTime) {
  TimeControl hourglass = sessions({{std::nullopt, 60000, 0}}, DelayKind::Simple, 1000, true);
  GameClock clock = new_game_clock(hourglass, hourglass);
  // 3000 elapsed less the 1000 delay charges 2000: White drops to 58000, and the credit lifts
  // Black to 62000.
  MoveCharge charge = charge_move(clock.side(Color::White), 3000, 0);
  credit_hourglass(clock, Color::White, charge.charged_ms);
  EXPECT_EQ(clock.side(Color::White).remaining_ms, 58000);
  EXPECT_EQ(clock.side(Color::Black).remaining_ms, 62000);  // the charge after the delay

  // Without the rule on the opponent's control nothing moves.
  GameClock plain = new_game_clock(hourglass, sessions({{std::nullopt, 60000, 0}}));
  // The credit is decided by the receiving side's control, which has no hourglass here.
  credit_hourglass(plain, Color::White, 3000);
  EXPECT_EQ(plain.side(Color::Black).remaining_ms, 60000);
}

TEST(GameClock, ExtremeTimesSaturate) {
  ClockSide side =
      side_of(sessions({{std::nullopt, 18446744073709551615ULL, 18446744073709551615ULL}}));
  EXPECT_EQ(side.remaining_ms, std::numeric_limits<int64_t>::max());
  EXPECT_FALSE(charge_move(side, 5, 0).flagged);
  EXPECT_EQ(side.remaining_ms, std::numeric_limits<int64_t>::max());
  ClockSide tight = side_of(sessions({{std::nullopt, 0, 0}}));
  // Subtracting the uint64 maximum from 0 saturates to the int64 minimum instead of wrapping.
  EXPECT_TRUE(charge_move(tight, 18446744073709551615ULL, 0).flagged);
  EXPECT_EQ(tight.remaining_ms, std::numeric_limits<int64_t>::min());
}

// The search ends once the time to flag has passed, so it must be exactly what charge_move allows.
TEST(GameClock, TimeToFlagIsTheLongestMoveThatDoesNotFlag) {
  struct Case {
    const char* what;
    TimeControl tc;
    int64_t remaining;
    uint64_t margin, expected;
  };
  const Case cases[] = {
      {"fixed time per move", TimeControl::per_move(1000), 1000, 50, 1050},
      {"time left and margin", sessions({{std::nullopt, 1000, 10}}), 100, 50, 150},
      {"nothing left: the margin alone", sessions({{std::nullopt, 1000, 10}}), -30, 20, 20},
      {"no time at all", sessions({{std::nullopt, 0, 0}}), 0, 0, 0},
      {"a delay stretches it", sessions({{std::nullopt, 10000, 0}}, DelayKind::Simple, 2000), 100,
       0, 2100},
      {"a Bronstein delay too", sessions({{std::nullopt, 10000, 0}}, DelayKind::Bronstein, 2000),
       100, 5, 2105},
      {"huge times saturate",
       sessions({{std::nullopt, 0, 0}}, DelayKind::Simple, 18446744073709551615ULL),
       std::numeric_limits<int64_t>::max(), 18446744073709551615ULL, 18446744073709551615ULL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClockSide side = side_of(c.tc);
    side.remaining_ms = c.remaining;
    // The copy keeps side unchanged, so the next check charges one millisecond more against the
    // same starting state.
    ASSERT_EQ(time_to_flag(side, c.margin), c.expected);
    ClockSide on_time = side;
    EXPECT_FALSE(charge_move(on_time, c.expected, c.margin).flagged);
    // Adding one to the uint64 maximum would wrap to 0, so there is no longer move to test.
    if (c.expected == std::numeric_limits<uint64_t>::max()) continue;
    EXPECT_TRUE(charge_move(side, c.expected + 1, c.margin).flagged);
  }
  // An unlimited control never flags, so there is no time to flag.
  EXPECT_EQ(time_to_flag(side_of(TimeControl::unlimited()), 50), std::nullopt);
}

TEST(TimerResolution, RaisingSucceedsQuietly) {
  // Success means a true result with nothing written to stderr, and restoring the resolution must
  // be quiet as well.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(raise_timer_resolution());
  restore_timer_resolution();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace vantorelle
