/*
 * Checks value parsing through value_of, which wraps a literal as "v = literal" and returns the
 * parsed value or the parser's error. It covers integers stored as a sign flag and a uint64
 * magnitude, range checks across bases, float rounding and special values, and datetimes that keep
 * their source text alongside a normalised form. It also checks that very deep nesting is refused
 * without a crash.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "util/toml.hpp"

namespace vantorelle::toml {
namespace {

std::expected<Value, ParseError> value_of(const std::string& literal) {
  auto root = parse("v = " + literal + "\n");
  if (!root) return std::unexpected(root.error());
  // The document always defines v, so once parsing succeeds the lookup is assumed to find it.
  return root->as_table()->find("v")->value;
}

TEST(TomlValues, IntegersReachFromMinusTwoToTheSixtyThreeToTwoToTheSixtyFourMinusOne) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  struct Case {
    std::string literal;
    Integer expected;
  };
  // Integer is {negative, magnitude}, so 2^64-1 and -2^63 are both representable. "-0" is stored
  // as non-negative, and underscores and base prefixes are accepted.
  const Case cases[] = {
      {"18446744073709551615", {false, kMax}},
      {"9223372036854775808", {false, uint64_t{1} << 63}},
      {"-9223372036854775808", {true, uint64_t{1} << 63}},
      {"0xffff_ffff_ffff_ffff", {false, kMax}},
      {"0o1777777777777777777777", {false, kMax}},
      {"0b1" + std::string(63, '1'), {false, kMax}},
      {"-0", {false, 0}},
      {"+1_000", {false, 1000}},
  };
  for (const auto& c : cases) {
    auto v = value_of(c.literal);
    ASSERT_TRUE(v) << c.literal << ": " << v.error().message;
    EXPECT_EQ(std::get<Integer>(v->data), c.expected) << c.literal;
  }
  EXPECT_EQ((Integer{true, uint64_t{1} << 63}).to_string(), "-9223372036854775808");
  EXPECT_EQ((Integer{false, kMax}).to_string(), "18446744073709551615");
}

TEST(TomlValues, IntegersBeyondTheRangeAreRefused) {
  // Each literal lies just past one end of the range or far beyond it, and each must fail with an
  // "out of range" message.
  for (const char* literal : {"18446744073709551616", "-9223372036854775809",
                              "0x1_0000_0000_0000_0000", "99999999999999999999999"}) {
    auto v = value_of(literal);
    ASSERT_FALSE(v) << literal;
    EXPECT_NE(v.error().message.find("out of range"), std::string::npos) << literal;
  }
}

TEST(TomlValues, FloatsRoundCorrectly) {
  struct Case {
    const char* literal;
    double expected;
  };
  // Each expected value is the compiler's own conversion of the same literal, so the parser must
  // round exactly as it does.
  const Case cases[] = {
      {"0.1", 0.1},
      {"2.2250738585072011e-308", 2.2250738585072011e-308},
      {"9007199254740993.0", 9007199254740992.0},  // halfway: rounds to even
      {"1_000.5e+0_3", 1000500.0},
      {"-1e-400", -0.0},  // below the smallest subnormal
      {"-inf", -std::numeric_limits<double>::infinity()},
  };
  for (const auto& c : cases) {
    auto v = value_of(c.literal);
    ASSERT_TRUE(v) << c.literal << ": " << v.error().message;
    EXPECT_EQ(std::get<double>(v->data), c.expected) << c.literal;
  }
  // -0.0 equals 0.0 under ==, so the sign of the underflowed result is checked separately.
  EXPECT_TRUE(std::signbit(std::get<double>(value_of("-1e-400")->data)));
  EXPECT_TRUE(std::isnan(std::get<double>(value_of("+nan")->data)));
  // A finite literal too large for a double is an error rather than becoming infinity.
  EXPECT_FALSE(value_of("1e400"));  // would be infinite
}

TEST(TomlValues, DatetimesKeepTheirTextAndNormalise) {
  struct Case {
    const char* literal;
    Datetime::Kind kind;
    const char* normal;
  };
  using K = Datetime::Kind;
  // The normal forms show three rules: a space or lowercase t becomes 'T' and a missing seconds
  // field becomes ":00". An offset of -00:00 prints as +00:00, and second 60 is accepted. Fraction
  // digits keep their count up to nine, beyond which they are truncated.
  const Case cases[] = {
      {"1979-05-27 07:32Z", K::OffsetDateTime, "1979-05-27T07:32:00Z"},
      {"1979-05-27t07:32:00.5+01:30", K::OffsetDateTime, "1979-05-27T07:32:00.5+01:30"},
      {"1979-05-27T07:32:00-00:00", K::OffsetDateTime, "1979-05-27T07:32:00+00:00"},
      {"2000-02-29T23:59:60.000", K::LocalDateTime, "2000-02-29T23:59:60.000"},
      {"1979-05-27", K::LocalDate, "1979-05-27"},
      {"07:32", K::LocalTime, "07:32:00"},
      {"00:00:00.1234567891", K::LocalTime, "00:00:00.123456789"},  // truncated, not rounded
  };
  for (const auto& c : cases) {
    auto v = value_of(c.literal);
    ASSERT_TRUE(v) << c.literal << ": " << v.error().message;
    const auto& dt = std::get<Datetime>(v->data);
    EXPECT_EQ(dt.kind, c.kind) << c.literal;
    EXPECT_EQ(dt.text, c.literal);
    EXPECT_EQ(dt.to_string(), c.normal);
  }
  const auto dt = std::get<Datetime>(value_of("1979-05-27T07:32:09.25-07:30")->data);
  // -07:30 gives -(7 × 60 + 30) = -450 minutes. ".25" gives 250,000,000 ns from 2 fraction digits.
  EXPECT_EQ(dt.offset_minutes, -450);
  EXPECT_EQ(dt.second, 9);
  EXPECT_EQ(dt.nanosecond, 250'000'000u);
  EXPECT_EQ(dt.fraction_digits, 2);
}

TEST(TomlValues, DeepNestingIsRefusedNotCrashed) {
  // 100,000 nested arrays or header keys must be refused, while 64 arrays still parse, so any
  // depth limit lies between the two.
  const std::string arrays = std::string(100'000, '[') + std::string(100'000, ']');
  EXPECT_FALSE(value_of(arrays));
  std::string header = "[k";
  for (int i = 0; i < 100'000; ++i) header += ".k";
  EXPECT_FALSE(parse(header + "]\n"));
  EXPECT_TRUE(value_of(std::string(64, '[') + std::string(64, ']')));
}

}  // namespace
}  // namespace vantorelle::toml
