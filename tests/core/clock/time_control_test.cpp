/*
 * Tests how tc texts become TimeControl values and back. parse_time_control turns a text into
 * sessions of periods in milliseconds, or into an unlimited control, or into a Config error whose
 * message quotes the text. scale_time_control multiplies the times by a factor, and
 * format_time_control and format_tc_session write seconds back out. The parsed helper feeds most
 * tests, and the read-back test ties parsing and formatting together so that a written text parses
 * to an equal control.
 */
#include "clock/time_control.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vantorelle {
namespace {

// Builds a period in the order moves, base, increment. An empty move count is what texts with no
// count, or with a count of 0, read as.
TimeControlPeriod period(std::optional<uint32_t> moves, uint64_t base_ms,
                         uint64_t increment_ms = 0) {
  return TimeControlPeriod{moves, base_ms, increment_ms};
}

// On a refused text, records a failure that shows the error's display and returns an unlimited
// control, so the calling loop goes on with the next case.
TimeControl parsed(std::string_view text) {
  auto tc = parse_time_control(text);
  EXPECT_TRUE(tc.has_value()) << text << ": " << (tc ? "" : tc.error().display());
  return tc ? *tc : TimeControl::unlimited();
}

TEST(TimeControl, ParsesSessionTexts) {
  struct Case {
    const char* text;
    std::vector<TimeControlPeriod> periods;
  };
  // Seconds become milliseconds, so 40/60 is 40 moves in 60000 ms, and a move count of 0 reads
  // like no count. Below a millisecond the cases fix the results: a base of 0.0004 or 0.0009 gives
  // 0, 0.0015 gives 2, and an increment of 0.0001 still gives 1. Spaces, a leading plus,
  // exponents, a bare fraction, a non-ASCII byte prefix and a trailing tab are accepted. -0 is 0,
  // and 1e30 saturates at the largest 64-bit value. Colons join sessions, each with its own
  // increment.
  const Case cases[] = {
      {"40/60", {period(40, 60000)}},
      {"0/60", {period(std::nullopt, 60000)}},
      {"60", {period(std::nullopt, 60000)}},
      {"0.5+0.05", {period(std::nullopt, 500, 50)}},
      {"0.0004", {period(std::nullopt, 0)}},
      {"0.0009", {period(std::nullopt, 0)}},
      {"0.001", {period(std::nullopt, 1)}},
      {"0.0015", {period(std::nullopt, 2)}},
      {"0+0.0001", {period(std::nullopt, 0, 1)}},
      {"0+0.0015", {period(std::nullopt, 0, 2)}},
      {"40/5400+30:900+30", {period(40, 5400000, 30000), period(std::nullopt, 900000, 30000)}},
      {"40/60:20/30:10", {period(40, 60000), period(20, 30000), period(std::nullopt, 10000)}},
      {" +40 / 1e1 + .5 ", {period(40, 10000, 500)}},
      {"\xe3\x80\x80"
       "5.\t",
       {period(std::nullopt, 5000)}},
      {"-0", {period(std::nullopt, 0)}},
      {"1e30", {period(std::nullopt, 18446744073709551615ULL)}},
  };
  // No tc text here turns on a delay or hourglass, so every parsed session keeps the defaults None
  // and false.
  for (const auto& c : cases) {
    TimeControl tc = parsed(c.text);
    ASSERT_NE(tc.session(), nullptr) << c.text;
    EXPECT_EQ(tc.session()->periods, c.periods) << c.text;
    EXPECT_EQ(tc.session()->delay_kind, DelayKind::None);
    EXPECT_FALSE(tc.session()->hourglass);
  }
}

TEST(TimeControl, UnlimitedWords) {
  // Both words are read regardless of case and surrounding spaces, while infinity itself is
  // refused below as a non-finite time.
  for (const char* text : {"inf", " INF ", "Infinite", "iNfInItE"}) {
    EXPECT_TRUE(parsed(text).is_unlimited()) << text;
  }
}

TEST(TimeControl, RefusalsNameTheText) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Blank text is reported as empty with '' quoted. Most messages quote the whole text trimmed of
  // outer spaces, but base-time messages quote only the failing colon-separated session, so 40/60:
  // names the empty '' after the colon. A negative increment is reported over a nan base. Hex such
  // as 0x10 is refused, and move counts must fit in 32 bits, with 4294967296 one past that. Only
  // the last session may lack a count, and a count of 0 counts as lacking one.
  const Case cases[] = {
      {"", "config error: empty tc ''"},
      {"  \t ", "config error: empty tc ''"},
      {"infinity", "config error: time in tc 'infinity' must be a finite number"},
      {"nan", "config error: time in tc 'nan' must be a finite number"},
      {"1e400", "config error: time in tc '1e400' must be a finite number"},
      {"60+inf", "config error: time in tc '60+inf' must be a finite number"},
      {"-1", "config error: negative time in tc '-1'"},
      {"nan+-1", "config error: negative time in tc 'nan+-1'"},
      {"60+", "config error: bad increment in tc '60+'"},
      {"60+1+2", "config error: bad increment in tc '60+1+2'"},
      {"/60", "config error: bad move count in tc '/60'"},
      {"-5/60", "config error: bad move count in tc '-5/60'"},
      {"4294967296/60", "config error: bad move count in tc '4294967296/60'"},
      {"40/60:", "config error: bad base time in tc ''"},
      {"40/ 6 0 :1", "config error: bad base time in tc '40/ 6 0 '"},
      {"abc", "config error: bad base time in tc 'abc'"},
      {"0x10", "config error: bad base time in tc '0x10'"},
      {"60:40/60", "config error: only the final session of tc '60:40/60' may omit a move count"},
      {" 0/60:60 ", "config error: only the final session of tc '0/60:60' may omit a move count"},
  };
  for (const auto& c : cases) {
    auto tc = parse_time_control(c.text);
    ASSERT_FALSE(tc.has_value()) << c.text;
    EXPECT_EQ(tc.error().kind(), CoreError::Kind::Config);
    EXPECT_EQ(tc.error().display(), c.message) << c.text;
  }
}

TEST(TimeControl, Scaling) {
  // Scaling by 0.25 multiplies base times only: 60000 becomes 15000 and 1000 becomes 250. The 1 ms
  // increment, the 2000 ms Bronstein delay and the hourglass flag carry over unchanged.
  TimeControl tc = TimeControl::sessions({period(40, 60000, 1), period(std::nullopt, 1000, 0)});
  tc.session()->delay_kind = DelayKind::Bronstein;
  tc.session()->delay_ms = 2000;
  tc.session()->hourglass = true;
  TimeControl quarter = scale_time_control(tc, 0.25);
  ASSERT_NE(quarter.session(), nullptr);
  EXPECT_EQ(quarter.session()->periods,
            (std::vector<TimeControlPeriod>{period(40, 15000, 1), period(std::nullopt, 250, 0)}));
  EXPECT_EQ(quarter.session()->delay_kind, DelayKind::Bronstein);
  EXPECT_EQ(quarter.session()->delay_ms, 2000U);
  EXPECT_TRUE(quarter.session()->hourglass);

  EXPECT_EQ(scale_time_control(TimeControl::sessions({period(std::nullopt, 1001)}), 0.6),
            TimeControl::sessions({period(std::nullopt, 601)}));  // 600.6 rounds up
  EXPECT_EQ(scale_time_control(TimeControl::sessions({period(std::nullopt, 10)}), 0.25),
            TimeControl::sessions({period(std::nullopt, 3)}));  // 2.5 rounds away from zero
  // Per-move times round the same way, so 1000 times 0.6 gives 600. A nonzero time stays at least
  // 1 ms, so 1 times 0.25 stays 1 while 0 stays 0, and doubling the largest 64-bit value saturates
  // instead of wrapping.
  EXPECT_EQ(scale_time_control(TimeControl::per_move(1000), 0.6), TimeControl::per_move(600));
  EXPECT_EQ(scale_time_control(TimeControl::per_move(1), 0.25), TimeControl::per_move(1));
  EXPECT_EQ(scale_time_control(TimeControl::per_move(0), 0.25), TimeControl::per_move(0));
  EXPECT_EQ(scale_time_control(TimeControl::per_move(18446744073709551615ULL), 2.0),
            TimeControl::per_move(18446744073709551615ULL));
  // An unlimited control has no times to scale and stays unlimited.
  EXPECT_TRUE(scale_time_control(TimeControl::unlimited(), 0.25).is_unlimited());
}

TEST(TimeControl, Texts) {
  struct Case {
    TimeControl tc;
    const char* text;
  };
  // Times print as seconds with trailing zeros dropped, 1250 ms as 1.25 and 1 ms as 0.001.
  // Unlimited prints as a dash, per-move times end in /move, a zero increment is left out, and
  // sessions are joined by colons. The largest base prints the full 64-bit value with three
  // decimals.
  const Case cases[] = {
      {TimeControl::unlimited(), "-"},
      {TimeControl::per_move(5000), "5/move"},
      {TimeControl::per_move(500), "0.5/move"},
      {TimeControl::per_move(1500), "1.5/move"},
      {TimeControl::per_move(1), "0.001/move"},
      {TimeControl::sessions({period(40, 60000)}), "40/60"},
      {TimeControl::sessions({period(std::nullopt, 500, 50)}), "0.5+0.05"},
      {TimeControl::sessions({period(std::nullopt, 1250, 0)}), "1.25"},
      {TimeControl::sessions({period(std::nullopt, 0)}), "0"},
      {TimeControl::sessions({period(40, 5400000, 30000), period(std::nullopt, 900000, 30000)}),
       "40/5400+30:900+30"},
      {TimeControl::sessions({period(std::nullopt, 18446744073709551615ULL, 10)}),
       "18446744073709551.615+0.01"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_time_control(c.tc), c.text);
  // A single period prints with its move count: a 123 ms base and a 4567 ms increment become 0.123
  // and 4.567.
  EXPECT_EQ(format_tc_session(period(7, 123, 4567)), "7/0.123+4.567");
}

// A written session text is itself a `tc` text that reads back to the same periods.
TEST(TimeControl, WrittenTextsReadBack) {
  // Each text is already in written form, so formatting reproduces it character for character, and
  // reading that output again gives an equal control.
  for (const char* text :
       {"40/60", "0.5+0.05", "40/5400+30:900+30", "1.001+0.999", "300/0.001", "10/1:20/2:3+0.1"}) {
    TimeControl tc = parsed(text);
    EXPECT_EQ(format_time_control(tc), text);
    EXPECT_EQ(parsed(format_time_control(tc)), tc);
  }
}

}  // namespace
}  // namespace vantorelle
