/*
 * Checks the numerical pieces of the SPSA tuner one at a time against fixed numbers. Signs are
 * drawn from a state derived from the seed and the iteration, and gains come from the spec and the
 * iteration number. Parameters travel between their own ranges and [0, 1], where both perturbation
 * and the update clamp. Values are then formatted once for the engine option and the report rows,
 * with whole-number parameters rounded and held to the int64 range.
 */
#include "spsa/spsa_algorithm.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace vantorelle {
namespace {

// Each call derives a fresh state from the seed and the iteration, so no two calls share generator
// state.
std::vector<int8_t> signs(uint64_t seed, uint32_t n, size_t count) {
  uint64_t state = perturbation_seed(seed, n);
  return draw_perturbation_signs(state, count);
}

TEST(SpsaSigns, SeedFortyTwoGivesTheKnownSigns) {
  EXPECT_EQ(signs(42, 1, 4), (std::vector<int8_t>{1, -1, 1, -1}));
  EXPECT_EQ(signs(42, 2, 4), (std::vector<int8_t>{-1, 1, 1, -1}));
  EXPECT_EQ(signs(42, 3, 4), (std::vector<int8_t>{1, 1, -1, 1}));
  // An iteration's signs do not depend on what earlier iterations drew.
  EXPECT_EQ(signs(42, 2, 2), (std::vector<int8_t>{-1, 1}));
}

TEST(SpsaSigns, AZeroGeneratorStatePerturbsEveryParameterDownward) {
  uint64_t state = 0;
  EXPECT_EQ(draw_perturbation_signs(state, 3), (std::vector<int8_t>{-1, -1, -1}));
}

TEST(SpsaGainsTest, DefaultGainsOfTheFirstTwoIterations) {
  const SpsaSpec spec;
  const SpsaGains first = spsa_gains(spec, 1);
  EXPECT_NEAR(first.a_k, 0.0188874, 1e-7);
  EXPECT_EQ(first.c_k, 0.1);
  const SpsaGains second = spsa_gains(spec, 2);
  EXPECT_NEAR(second.a_k, 0.0179235, 1e-7);
  EXPECT_NEAR(second.c_k, 0.0932386, 1e-7);
}

// Iteration 1 keeps the seed and iteration 2 adds the constant modulo 2^64, so the largest seed
// plus the constant wraps to the constant minus 1.
TEST(SpsaSeeds, IterationSeedsStepByTheGoldenRatioAndWrap) {
  EXPECT_EQ(spsa_tournament_seed(42, 1), 42u);
  EXPECT_EQ(spsa_tournament_seed(42, 2), 42u + 0x9E3779B97F4A7C15ULL);
  EXPECT_EQ(spsa_tournament_seed(std::numeric_limits<uint64_t>::max(), 2),
            0x9E3779B97F4A7C15ULL - 1);
}

// Reals print with at most eight decimals and no trailing zeros, and ±1e-9 comes out as a plain
// "0". Whole-number parameters round half away from zero (2.5 gives 3, -2.5 gives -3) and clamp to
// the int64 range.
TEST(SpsaValues, FormattingForEnginesAndReports) {
  const SpsaParameter real{"x", 0, -1e9, 1e9, false};
  const SpsaParameter whole{"n", 0, -1e9, 1e9, true};
  struct Case {
    double value;
    const SpsaParameter* parameter;
    const char* text;
  };
  for (const Case& c :
       {Case{0.1, &real, "0.1"}, Case{12.0, &real, "12"}, Case{1.0 / 3.0, &real, "0.33333333"},
        Case{0.123456789, &real, "0.12345679"}, Case{123456.000000004, &real, "123456"},
        Case{1e-9, &real, "0"}, Case{-1e-9, &real, "0"}, Case{-12.5, &real, "-12.5"},
        Case{64.0, &whole, "64"}, Case{2.5, &whole, "3"}, Case{-2.5, &whole, "-3"},
        Case{-0.4, &whole, "0"},
        // What the engine is sent, not the value's hundreds of digits.
        Case{1e300, &whole, "9223372036854775807"}, Case{-1e300, &whole, "-9223372036854775808"}}) {
    EXPECT_EQ(format_uci_value(c.value, *c.parameter), c.text) << c.value;
  }
  // The option value is an int64 for whole-number parameters and the formatted text for real ones.
  EXPECT_EQ(spsa_option_value(4.5, whole), OptionValue(int64_t{5}));
  EXPECT_EQ(spsa_option_value(1e300, whole), OptionValue(std::numeric_limits<int64_t>::max()));
  EXPECT_EQ(spsa_option_value(0.25, real), OptionValue(std::string("0.25")));
}

// The normalised value is (initial - min)/(max - min), so 1 and 8 in [1, 8] give 0 and 1.
// Denormalising 0.5 there gives 4.5, which is rounded to 5 for an integer parameter.
TEST(SpsaVectors, NormaliseDenormaliseAndClampAtTheBounds) {
  const std::vector<SpsaParameter> parameters = {
      {"low", 1, 1, 8, true}, {"high", 8, 1, 8, true}, {"mid", 0.25, 0, 1, false}};
  const auto theta = normalize_initial_values(parameters);
  EXPECT_EQ(theta, (std::vector<double>{0.0, 1.0, 0.25}));
  EXPECT_EQ(denormalize_theta(std::vector<double>{0.5, 0.5, 0.0}, parameters),
            (std::vector<double>{5.0, 5.0, 0.0}));

  const std::vector<int8_t> deltas = {1, 1, -1};
  // theta ± 0.1·delta is clamped to [0, 1], so 1.0 + 0.1 stays 1.0 and 0.0 - 0.1 stays 0.0.
  // DOUBLE_EQ allows for 1.0 - 0.1 not being exact.
  EXPECT_EQ(perturb_theta_plus(theta, deltas, 0.1), (std::vector<double>{0.1, 1.0, 0.15}));
  const auto minus = perturb_theta_minus(theta, deltas, 0.1);
  EXPECT_EQ(minus[0], 0.0);
  EXPECT_DOUBLE_EQ(minus[1], 0.9);
  EXPECT_DOUBLE_EQ(minus[2], 0.35);
}

// Each component moves by step·delta when plus won every game, by -step·delta when it lost every
// game, and not at all on an even score. The result is clamped to [0, 1], so 0.98 + step stops at
// 1.0. With c_k of 0.1 at k = 1, step is a_k/0.2.
TEST(SpsaUpdate, MovesTowardTheWinningSideAndStaysInRange) {
  const SpsaGains gains = spsa_gains(SpsaSpec{}, 1);
  const std::vector<int8_t> deltas = {1, -1, 1};
  struct Case {
    const char* label;
    double plus_score;
    std::vector<double> expected;
  };
  const double step = gains.a_k / (2 * 0.1);  // about 0.0944
  for (const Case& c : {Case{"even score", 0.5, {0.5, 0.5, 0.98}},
                        Case{"plus won all", 1.0, {0.5 + step, 0.5 - step, 1.0}},
                        Case{"plus lost all", 0.0, {0.5 - step, 0.5 + step, 0.98 - step}}}) {
    std::vector<double> theta = {0.5, 0.5, 0.98};
    apply_spsa_update(theta, deltas, gains, c.plus_score);
    for (size_t i = 0; i < theta.size(); ++i) {
      EXPECT_DOUBLE_EQ(theta[i], c.expected[i]) << c.label << " component " << i;
    }
  }
}

// Rows show the value as the engine receives it, so 64.0 of an integer parameter reads "64".
TEST(SpsaReportRows, CarryTheEngineText) {
  const std::vector<SpsaParameter> parameters = {{"Hash", 64, 16, 256, true},
                                                 {"Contempt", 0, -50, 50, false}};
  const auto rows = build_spsa_parameter_rows(parameters, std::vector<double>{64.0, 12.5});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].uci_value, "64");
  EXPECT_EQ(rows[1].name, "Contempt");
  EXPECT_EQ(rows[1].uci_value, "12.5");
}

}  // namespace
}  // namespace vantorelle
