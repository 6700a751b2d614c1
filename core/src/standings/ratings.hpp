// Ratings: the statistics of a two-participant match played in colour-swapped pairs (Elo with
// its error, likelihood of superiority, SPRT) and the Elo fit of a multi-player tournament.
//
// Every function is pure: it reads its arguments only and keeps nothing between calls.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "config/sprt_config.hpp"
#include "util/json_writer.hpp"

namespace vantorelle {

// counts[k]: completed pairs in which the reference participant scored k/2 points over the two
// games (0: two losses ... 4: two wins).
struct Pentanomial {
  std::array<uint64_t, 5> counts{};

  uint64_t pairs() const;

  friend bool operator==(const Pentanomial&, const Pentanomial&) = default;
};

// Reports carry the counts as an array of the five integers in index order.
void write_json(json::Writer& w, const Pentanomial& p);

struct EloEstimate {
  double elo = 0.0;    // the reference participant's Elo difference
  double error = 0.0;  // the 95 % margin
};

// An even score is -0.0; a score of (nearly) all wins is held at 3599.9999856265263 and one of
// all losses gives -3599.9999998262824. Always finite.
EloEstimate pentanomial_elo(const Pentanomial& p);

// The likelihood that the reference participant is the stronger, from 0 to 1. Uses the
// Abramowitz-Stegun 7.1.26 erf, so an even score gives 0.5000000005.
double pentanomial_los(const Pentanomial& p);

// A mean score per game and its standard error.
struct MeanScore {
  double score = 0.5;
  double sigma = 0.0;
};

// The reference participant's mean score per game and its standard error from the spread of the
// pair scores (variance held at 1e-12 at least); 0.5 and 0.5 * sqrt(0.5) without pairs.
MeanScore pentanomial_mean_score(const Pentanomial& p);

// The mean score per game and its standard error of single games (wins, losses and draws of the
// reference participant), each game taken on its own (variance held at 1e-12 at least); 0.5 and
// 0.5 without games.
MeanScore game_mean_score(uint64_t wins, uint64_t losses, uint64_t draws);

// The same two figures for any mean score per game (0 to 1) with its standard error `sigma`,
// as for a series of games not played in pairs. The likelihood needs `sigma` above 0.
EloEstimate score_elo(double score, double sigma);
double score_los(double score, double sigma);

enum class SprtDecision { AcceptH1, AcceptH0, Continue };

struct SprtState {
  double llr = 0.0;
  double lower = 0.0;
  double upper = 0.0;
  SprtDecision decision = SprtDecision::Continue;

  friend bool operator==(const SprtState&, const SprtState&) = default;
};

// The log-likelihood ratio of H1 (elo1) against H0 (elo0) under the configured model; 0 below
// two pairs. Always finite: a ratio that overflows is held at the largest finite value of its
// sign, and one that is not a number reads 0.
double sprt_llr(const SprtConfig& config, const Pentanomial& p);

// The ratio with the bounds ln(beta / (1 - alpha)) and ln((1 - beta) / alpha) and the decision
// (H1 at or above the upper bound, else H0 at or below the lower one). The configuration must
// hold alpha and beta inside (0, 0.5).
SprtState update_sprt(const SprtConfig& config, const Pentanomial& p);

// One rating per participant, centred on a mean of 0, fitted to all games between them.
// scores[i][j]: points i scored against j; games[i][j]: games between i and j (both ways).
// Both matrices have n rows of at least n entries, n = scores.size(); diagonals are not read.
// Every participant also plays one virtual draw against a participant rated 0, which keeps the
// ratings finite when someone wins or loses everything.
std::vector<double> fit_multiplayer_elo(std::span<const std::vector<double>> scores,
                                        std::span<const std::vector<uint64_t>> games);

}  // namespace vantorelle
