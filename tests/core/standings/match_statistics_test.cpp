/*
 * Checks the Elo estimate, its error and the likelihood of superiority computed from pentanomial
 * counts, against reference values and against the plain score and normal-distribution formulas,
 * plus the JSON form of the counts. The SPRT tests cover the log-likelihood ratio under both Elo
 * models and the bounds set by alpha and beta. They also cover a decision when the ratio lands
 * exactly on a bound, and a ratio kept finite when its formula overflows.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "standings/ratings.hpp"

namespace vantorelle {
namespace {

// Index k counts pairs that scored k/2 points out of 2, as the score weights in the textbook test
// show.
Pentanomial counts(uint64_t p0, uint64_t p1, uint64_t p2, uint64_t p3, uint64_t p4) {
  return Pentanomial{{p0, p1, p2, p3, p4}};
}

// With alpha and beta both left at 0.05 the bounds are log(0.05/0.95) and log(0.95/0.05), about
// -2.944 and 2.944.
SprtConfig sprt(double elo0, double elo1, EloModel model, double alpha = 0.05, double beta = 0.05) {
  SprtConfig config;
  config.elo0 = elo0;
  config.elo1 = elo1;
  config.alpha = alpha;
  config.beta = beta;
  config.model = model;
  return config;
}

// Reference values computed with Python's float arithmetic from the same formulas.
TEST(PentanomialElo, ReferenceCases) {
  struct Case {
    Pentanomial p;
    double elo;
    double error;
    double los;
  };
  const Case cases[] = {
      {counts(0, 0, 0, 0, 0), -0.0, 481.5211547551583, 0.5000000005},
      {counts(0, 0, 1, 0, 0), -0.0, 0.0006809737476242988, 0.5000000005},
      {counts(0, 0, 0, 0, 5), 3599.9999856265263, 76.13525566210225, 1.0},
      {counts(5, 0, 0, 0, 0), -3599.9999998262824, 76.13525566429158, 0.0},
      {counts(5, 20, 40, 25, 10), 26.10669260503662, 34.70891934939752, 0.9305354317881304},
      {counts(3, 7, 11, 5, 1), -38.76400520322257, 65.93499959383405, 0.1226391173714459},
      {counts(10, 0, 0, 0, 10), -0.0, 152.2703590580718, 0.5000000005},
      {counts(0, 0, 0, 0, 200), 3599.9999856265263, 12.038040906573706, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.p.counts));
    EloEstimate e = pentanomial_elo(c.p);
    EXPECT_NEAR(e.elo, c.elo, 1e-9);
    // EXPECT_NEAR treats -0.0 and 0.0 as equal, so the sign of a zero estimate is checked on its
    // own.
    EXPECT_EQ(std::signbit(e.elo), std::signbit(c.elo));
    EXPECT_NEAR(e.error, c.error, 1e-9 * c.error);
    EXPECT_NEAR(pentanomial_los(c.p), c.los, 1e-12);
  }
}

TEST(PentanomialJson, ArrayOfCountsInIndexOrder) {
  std::string out;
  json::Writer w(out);
  // The middle count is the largest uint64_t value, showing that counts are written as exact
  // integers.
  write_json(w, counts(7, 0, 18446744073709551615ULL, 1, 2));
  EXPECT_EQ(out, "[7,0,18446744073709551615,1,2]");
}

TEST(PentanomialElo, AgreesWithTheTextbookFormulas) {
  // A score of 3/4 per game is 400 * log10(3) Elo; LOS from the exact normal distribution
  // differs from the approximated erf by at most 1.5e-7.
  Pentanomial p = counts(1, 2, 3, 6, 8);
  // (1 + 3 + 9 + 16) / 20 pairs gives 1.45 points per pair, and half of that, 0.725, per game.
  double score = (0.5 * 2 + 3 + 1.5 * 6 + 2 * 8) / 20 / 2;
  EXPECT_DOUBLE_EQ(score, 0.725);
  EXPECT_NEAR(pentanomial_elo(p).elo, 400 * std::log10(score / (1 - score)), 1e-9);
  // Every pair scoring 1.5 of 2 is 0.75 per game, odds of 3 to 1.
  EXPECT_NEAR(pentanomial_elo(counts(0, 0, 0, 4, 0)).elo, 400 * std::log10(3.0), 1e-9);

  double mean = 2 * score;
  // Second moment per pair: (0.5 + 3 + 13.5 + 32) / 20 = 2.45, so the variance is 2.45 - 1.45^2 =
  // 0.3475. Halving the standard error of the mean over 20 pairs gives a per-game sigma of about
  // 0.066.
  double second = (0.25 * 2 + 3 + 2.25 * 6 + 4 * 8) / 20;
  double sigma = 0.5 * std::sqrt((second - mean * mean) / 20);
  double exact_los = 0.5 * std::erfc(-(score - 0.5) / sigma / std::sqrt(2.0));
  EXPECT_NEAR(pentanomial_los(p), exact_los, 1.5e-7);
}

TEST(Sprt, BoundsAndDecisions) {
  struct Case {
    SprtConfig config;
    Pentanomial p;
    double llr;
    SprtDecision decision;
  };
  const Case cases[] = {
      {sprt(0, 5, EloModel::Logistic), counts(0, 0, 0, 0, 0), 0.0, SprtDecision::Continue},
      {sprt(0, 5, EloModel::Logistic), counts(0, 0, 1, 0, 0), 0.0, SprtDecision::Continue},
      {sprt(0, 5, EloModel::Logistic), counts(5, 20, 40, 25, 10), 0.3700996829232402,
       SprtDecision::Continue},
      {sprt(0, 5, EloModel::Normalized), counts(5, 20, 40, 25, 10), 0.19987498742767235,
       SprtDecision::Continue},
      {sprt(0, 5, EloModel::Logistic), counts(0, 0, 0, 0, 200), 155.56191749396513,
       SprtDecision::AcceptH1},
      {sprt(0, 5, EloModel::Normalized), counts(0, 0, 0, 0, 200), 21.217205682282156,
       SprtDecision::AcceptH1},
      {sprt(0, 5, EloModel::Logistic), counts(200, 0, 0, 0, 0), -157.84509391241468,
       SprtDecision::AcceptH0},
      {sprt(0, 5, EloModel::Logistic), counts(3, 7, 11, 5, 1), -0.17163603548409034,
       SprtDecision::Continue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.p.counts));
    SprtState state = update_sprt(c.config, c.p);
    EXPECT_NEAR(state.llr, c.llr, 1e-9 * std::max(1.0, std::abs(c.llr)));
    // The ratio inside update_sprt must equal sprt_llr exactly, not only nearly.
    EXPECT_EQ(state.llr, sprt_llr(c.config, c.p));
    EXPECT_DOUBLE_EQ(state.lower, -2.9444389791664403);
    EXPECT_DOUBLE_EQ(state.upper, 2.9444389791664403);
    EXPECT_EQ(state.decision, c.decision);
  }

  // Bounds depend on alpha and beta alone, even for empty counts: lower is log(beta / (1 -
  // alpha)), upper is log((1 - beta) / alpha).
  SprtState asymmetric = update_sprt(sprt(0, 5, EloModel::Logistic, 0.05, 0.1), {});
  EXPECT_DOUBLE_EQ(asymmetric.lower, std::log(0.1 / 0.95));
  EXPECT_DOUBLE_EQ(asymmetric.upper, std::log(0.9 / 0.05));
}

TEST(Sprt, RatioOnABoundDecides) {
  // Error rates chosen so that a bound comes out exactly equal to the ratio of the counts.
  int upper_hits = 0;
  int lower_hits = 0;
  for (uint64_t n = 1; n <= 40; ++n) {
    SprtConfig config = sprt(0, 10, EloModel::Logistic);
    double up = sprt_llr(config, counts(1, 2, 3, 4, 4 + n));
    // alpha = 0.95 / e^up puts the upper bound on up in exact arithmetic. Rounding lands it
    // exactly only for some n, so hits are counted, and a ratio equal to a bound must already
    // decide.
    config.alpha = 0.95 / std::exp(up);
    SprtState state = update_sprt(config, counts(1, 2, 3, 4, 4 + n));
    if (state.upper == state.llr) {
      ++upper_hits;
      EXPECT_EQ(state.decision, SprtDecision::AcceptH1);
    }
    // alpha goes back to 0.05 so that beta = 0.95 e^down puts the lower bound on down.
    config.alpha = 0.05;
    double down = sprt_llr(config, counts(4 + n, 4, 3, 2, 1));
    config.beta = 0.95 * std::exp(down);
    state = update_sprt(config, counts(4 + n, 4, 3, 2, 1));
    if (state.lower == state.llr) {
      ++lower_hits;
      EXPECT_EQ(state.decision, SprtDecision::AcceptH0);
    }
  }
  EXPECT_GT(upper_hits, 0);
  EXPECT_GT(lower_hits, 0);
}

TEST(Sprt, RatioStaysFinite) {
  // A normalized model with an absurd Elo overflows the formula; the ratio must stay a
  // readable number that still decides the same way.
  SprtState huge = update_sprt(sprt(0, 1e300, EloModel::Normalized), counts(5, 20, 40, 25, 10));
  EXPECT_TRUE(std::isfinite(huge.llr));
  // The ratio becomes the most negative finite double, which lies below any lower bound.
  EXPECT_EQ(huge.llr, std::numeric_limits<double>::lowest());
  EXPECT_EQ(huge.decision, SprtDecision::AcceptH0);
}

}  // namespace
}  // namespace vantorelle
