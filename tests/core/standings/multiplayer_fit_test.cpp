#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "standings/ratings.hpp"

namespace vantorelle {
namespace {

struct Matrices {
  std::vector<std::vector<double>> scores;
  std::vector<std::vector<uint64_t>> games;

  explicit Matrices(size_t n)
      : scores(n, std::vector<double>(n, 0.0)), games(n, std::vector<uint64_t>(n, 0)) {}

  // `count` games between i and j in which i scored `points_of_i` in all.
  void meet(size_t i, size_t j, uint64_t count, double points_of_i) {
    scores[i][j] += points_of_i;
    scores[j][i] += static_cast<double>(count) - points_of_i;
    games[i][j] += count;
    games[j][i] += count;
  }

  std::vector<double> fit() const { return fit_multiplayer_elo(scores, games); }
};

void expect_ratings(const std::vector<double>& actual, const std::vector<double>& expected,
                    double tolerance) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(actual[i], expected[i], tolerance) << "participant " << i;
  }
  double sum = std::accumulate(actual.begin(), actual.end(), 0.0);
  EXPECT_NEAR(sum, 0.0, 1e-9);
}

// Reference ratings computed with Python's float arithmetic from the same procedure.
TEST(MultiplayerEloFit, ReferenceTournaments) {
  Matrices three(3);
  three.meet(0, 1, 2, 1.5);
  three.meet(0, 2, 2, 2.0);
  three.meet(1, 2, 2, 1.0);
  expect_ratings(three.fit(), {173.73273353459962, -58.3910265863124, -115.34170694828723}, 1e-6);

  // C played no game: it keeps 0 until the ratings are centred.
  Matrices absent(3);
  absent.meet(0, 1, 1, 1.0);
  expect_ratings(absent.fit(), {131.3844965123914, -131.38372840933803, -0.0007681030533793395},
                 1e-6);

  // The lower index always wins: no convergence within 500 sweeps, but finite ratings.
  Matrices ladder(4);
  for (size_t i = 0; i < 4; ++i) {
    for (size_t j = i + 1; j < 4; ++j) ladder.meet(i, j, 10, 10.0);
  }
  expect_ratings(ladder.fit(),
                 {752.8347708663651, 223.56971098310635, -224.39728566197715, -752.0071961874943},
                 1e-6);

  // A double round robin of five, four games per pair.
  Matrices five(5);
  const double scores[5][5] = {{0.0, 2.5, 1.5, 1.5, 2.0},
                               {1.5, 0.0, 1.0, 1.5, 1.5},
                               {2.5, 3.0, 0.0, 2.0, 2.0},
                               {2.5, 2.5, 2.0, 0.0, 2.0},
                               {2.0, 2.5, 2.0, 2.0, 0.0}};
  for (size_t i = 0; i < 5; ++i) {
    for (size_t j = i + 1; j < 5; ++j) five.meet(i, j, 4, scores[i][j]);
  }
  expect_ratings(five.fit(),
                 {-16.611849409331793, -85.64138777668771, 51.113599713926334, 34.03441216041682,
                  17.105225311676335},
                 1e-6);
}

TEST(MultiplayerEloFit, DrawsAndEmptyInputs) {
  EXPECT_TRUE(fit_multiplayer_elo({}, {}).empty());

  Matrices draws(4);
  for (size_t i = 0; i < 4; ++i) {
    for (size_t j = i + 1; j < 4; ++j) draws.meet(i, j, 2, 1.0);
  }
  EXPECT_EQ(draws.fit(), std::vector<double>(4, 0.0));

  // Scores without games are not read.
  Matrices stray(2);
  stray.scores[0][1] = 5.0;
  EXPECT_EQ(stray.fit(), std::vector<double>(2, 0.0));
}

TEST(MultiplayerEloFit, ClearWinnerOfAWholeRoundRobin) {
  // One participant beats each of the others once, and they draw among themselves: it ends
  // highest, the others level with each other.
  Matrices m(4);
  for (size_t j = 1; j < 4; ++j) m.meet(0, j, 1, 1.0);
  for (size_t i = 1; i < 4; ++i) {
    for (size_t j = i + 1; j < 4; ++j) m.meet(i, j, 1, 0.5);
  }
  std::vector<double> r = m.fit();
  EXPECT_GT(r[0], 100.0);
  EXPECT_NEAR(r[1], r[2], 0.01);
  EXPECT_NEAR(r[2], r[3], 0.01);
  EXPECT_NEAR(r[0], -3 * r[1], 0.03);
}

}  // namespace
}  // namespace vantorelle
