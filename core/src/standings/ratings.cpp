/*
 * Computes match statistics from pentanomial pair counts or single-game counts, and fits
 * multi-player ratings. The pair functions reduce the counts to a mean score per game and its
 * standard error. score_elo and score_los then turn that into Elo with a 95 % margin and a
 * likelihood of superiority. sprt_llr uses its own smoothed moments, and update_sprt adds the
 * bounds and a decision. fit_multiplayer_elo runs damped sweeps of fit_step, then centres the
 * result.
 */
#include "standings/ratings.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantorelle {
namespace {

constexpr double kLn10 = 2.302585092994046;
constexpr double kNormalizedEloScale = 347.43558552260146;  // 800 / ln 10
constexpr double kEloAtUpperScore = 3599.9999856265263;
constexpr double kRatingZ95 = 1.96;
constexpr double kSqrt2 = 1.4142135623730951;

constexpr int kMaxFitSweeps = 500;
constexpr double kFitStepScale = 173.71779276130073;  // 400 / ln 10
constexpr double kFitStepLimit = 100.0;
constexpr double kFitDamping = 0.7;
constexpr double kFitConvergence = 0.0001;

}  // namespace

MeanScore pentanomial_mean_score(const Pentanomial& p) {
  const auto& c = p.counts;
  uint64_t pairs = p.pairs();
  double score = 0.5;
  double variance = 0.5;
  if (pairs != 0) {
    auto n = static_cast<double>(pairs);
    auto at = [&](size_t k) { return static_cast<double>(c[k]); };
    // Pair score in points from 0 to 2, that is k/2. For counts {1, 0, 2, 0, 1}, n = 4, the mean
    // is 1, the second moment is 1.5 and the variance is 0.5.
    double mean = (0.5 * at(1) + at(2) + 1.5 * at(3) + 2.0 * at(4)) / n;
    double second = (0.25 * at(1) + at(2) + 2.25 * at(3) + 4.0 * at(4)) / n;
    variance = std::max(second - mean * mean, 1e-12);
    // Halving turns points per pair into points per game; the 0.5 in sigma does the same for the
    // spread. For the example above this gives 0.5 and 0.5 * sqrt(0.5 / 4), about 0.177.
    score = 0.5 * mean;
  }
  double sigma = 0.5 * std::sqrt(variance / static_cast<double>(std::max<uint64_t>(pairs, 1)));
  return {score, sigma};
}

namespace {

// Abramowitz and Stegun 7.1.26; absolute error below 1.5e-7.
double approximate_erf(double z) {
  constexpr double kP = 0.3275911;
  constexpr double kA1 = 0.254829592;
  constexpr double kA2 = -0.284496736;
  constexpr double kA3 = 1.421413741;
  constexpr double kA4 = -1.453152027;
  constexpr double kA5 = 1.061405429;
  double t = 1.0 / (1.0 + kP * std::abs(z));
  double poly = ((((kA5 * t + kA4) * t + kA3) * t + kA2) * t + kA1) * t;
  double y = 1.0 - poly * std::exp(-z * z);
  return z < 0.0 ? -y : y;
}

// The expected score of a player rated `diff` above its opponent.
double expected_score(double diff) {
  // A rating difference of 0 gives 0.5; a difference of 400 gives 1 / 1.1, about 0.909.
  return 1.0 / (1.0 + std::pow(10.0, diff / -400.0));
}

// Moves participant i's rating towards its results; returns the damped step taken.
double fit_step(std::vector<double>& ratings, size_t i, std::span<const std::vector<double>> scores,
                std::span<const std::vector<uint64_t>> games) {
  // Start with the anchor: one draw against a participant rated 0.
  double expected = expected_score(ratings[i]);
  // The anchor adds 0.5 to observed and its expectation to expected, but it is left out of count;
  // the step divides by count + 1 to include it.
  double observed = 0.5;
  double count = 0.0;
  for (size_t j = 0; j < ratings.size(); ++j) {
    uint64_t met = games[i][j];
    if (j == i || met == 0) continue;
    observed += scores[i][j];
    expected += static_cast<double>(met) * expected_score(ratings[i] - ratings[j]);
    count += static_cast<double>(met);
  }
  // A participant without games is not moved and stays at 0 until centring.
  if (count == 0.0) return 0.0;
  // Example: observed 3, expected 2 and count 3 give 1 * 173.7 / 4, about 43.4; after damping the
  // step is about 30.4.
  double step = (observed - expected) * kFitStepScale / (count + 1.0);
  step = std::clamp(step, -kFitStepLimit, kFitStepLimit) * kFitDamping;
  ratings[i] += step;
  return step;
}

// Non-finite ratios would be unreadable in the event log; held finite they decide the same.
double finite_ratio(double llr) {
  // NaN reads 0, and plus or minus infinity is clamped to the largest finite value of its sign.
  if (std::isnan(llr)) return 0.0;
  return std::clamp(llr, std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max());
}

}  // namespace

uint64_t Pentanomial::pairs() const {
  return counts[0] + counts[1] + counts[2] + counts[3] + counts[4];
}

void write_json(json::Writer& w, const Pentanomial& p) {
  w.begin_array();
  for (uint64_t count : p.counts) w.unsigned_integer(count);
  w.end_array();
}

MeanScore game_mean_score(uint64_t wins, uint64_t losses, uint64_t draws) {
  const uint64_t games = wins + losses + draws;
  if (games == 0) return {0.5, 0.5};
  const auto n = static_cast<double>(games);
  const auto w = static_cast<double>(wins);
  const auto d = static_cast<double>(draws);
  const double score = (w + 0.5 * d) / n;
  // The second moment per game is 1 for a win and 0.25 for a draw. For 3 wins and 1 loss the score
  // is 0.75, the variance is 0.1875 and sigma is sqrt(0.1875 / 4), about 0.217.
  const double variance = std::max((w + 0.25 * d) / n - score * score, 1e-12);
  return {score, std::sqrt(variance / n)};
}

EloEstimate pentanomial_elo(const Pentanomial& p) {
  MeanScore m = pentanomial_mean_score(p);
  return score_elo(m.score, m.sigma);
}

double pentanomial_los(const Pentanomial& p) {
  MeanScore m = pentanomial_mean_score(p);
  // The negated test also catches a sigma that is NaN, not only 0.
  if (!(m.sigma > 0.0)) return 0.5;
  return score_los(m.score, m.sigma);
}

EloEstimate score_elo(double score, double sigma) {
  double s = std::max(score, 1e-9);
  // The floor keeps the logarithm finite. For example, a score of 0.75 gives log10(1/3) * -400,
  // about 190.8.
  double elo = s > 0.999999999 ? kEloAtUpperScore : std::log10(1.0 / s - 1.0) * -400.0;
  double clamped = std::min(std::max(score, 1e-6), 0.999999);
  // The margin is the slope of Elo in the score, 400 / (ln 10 * s * (1 - s)), times 1.96 sigma.
  // The score is clamped to [1e-6, 0.999999] so the slope stays finite.
  double error = (400.0 / ((1.0 - clamped) * (clamped * kLn10))) * (kRatingZ95 * sigma);
  return {elo, error};
}

double score_los(double score, double sigma) {
  // The standard normal CDF written through erf: Phi(x) = (1 + erf(x / sqrt 2)) / 2.
  double z = (score - 0.5) / sigma / kSqrt2;
  return (approximate_erf(z) + 1.0) * 0.5;
}

double sprt_llr(const SprtConfig& config, const Pentanomial& p) {
  if (p.pairs() < 2) return 0.0;
  // Half a pair added to every count keeps empty outcomes from zeroing the variance.
  std::array<double, 5> c;
  for (size_t k = 0; k < c.size(); ++k) c[k] = static_cast<double>(p.counts[k]) + 0.5;
  double total = c[0] + c[1] + c[2] + c[3] + c[4];
  double mean = (0.5 * c[1] + c[2] + 1.5 * c[3] + 2.0 * c[4]) / total;
  double second = (0.25 * c[1] + c[2] + 2.25 * c[3] + 4.0 * c[4]) / total;
  double variance = std::max(second - mean * mean, 1e-9);
  auto hypothesis_score = [&](double elo) {
    if (config.model == EloModel::Logistic) return expected_score(elo);
    // Under the normalised model, the hypothesis score moves away from 0.5 in proportion to the
    // standard deviation of the pair score.
    return 0.5 + elo * (0.5 * std::sqrt(variance)) / kNormalizedEloScale;
  };
  double mean0 = 2.0 * hypothesis_score(config.elo0);
  double mean1 = 2.0 * hypothesis_score(config.elo1);
  // Gaussian approximation on pair means (0 to 2): mean0 and mean1 are the per-pair expectations
  // under H0 and H1, and the sign follows which of the two the observed mean lies nearer.
  double llr = total * (mean1 - mean0) * (2.0 * mean - mean0 - mean1) / (2.0 * variance);
  return finite_ratio(llr);
}

SprtState update_sprt(const SprtConfig& config, const Pentanomial& p) {
  SprtState state;
  // For example, alpha = beta = 0.05 gives bounds of about -2.944 and 2.944.
  state.lower = std::log(config.beta / (1.0 - config.alpha));
  state.upper = std::log((1.0 - config.beta) / config.alpha);
  state.llr = sprt_llr(config, p);
  // The upper bound is checked first, so H1 wins if both tests would pass.
  if (state.llr >= state.upper) {
    state.decision = SprtDecision::AcceptH1;
  } else if (state.llr <= state.lower) {
    state.decision = SprtDecision::AcceptH0;
  }
  return state;
}

std::vector<double> fit_multiplayer_elo(std::span<const std::vector<double>> scores,
                                        std::span<const std::vector<uint64_t>> games) {
  std::vector<double> ratings(scores.size(), 0.0);
  if (ratings.empty()) return ratings;
  // Gauss-Seidel sweeps: each update is seen by the participants after it in the same sweep.
  for (int sweep = 0; sweep < kMaxFitSweeps; ++sweep) {
    double largest = 0.0;
    for (size_t i = 0; i < ratings.size(); ++i) {
      largest = std::max(largest, std::abs(fit_step(ratings, i, scores, games)));
    }
    // Sweeps stop once no damped step reaches 0.0001, or after 500 sweeps.
    if (largest < kFitConvergence) break;
  }
  double sum = 0.0;
  for (double r : ratings) sum += r;
  // The early return for no participants keeps this division away from 0.
  double mean = sum / static_cast<double>(ratings.size());
  for (double& r : ratings) r -= mean;
  return ratings;
}

}  // namespace vantorelle
