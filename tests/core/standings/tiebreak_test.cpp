#include "standings/tiebreak.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vantorelle {
namespace {

using enum TieBreakCriterion;

ScoredGame game(uint64_t white, uint64_t black, double white_points, uint32_t round) {
  return {white, black, white_points, 1.0 - white_points, round};
}

// A game decided without play (a forfeit).
ScoredGame unplayed_game(uint64_t white, uint64_t black, double white_points, uint32_t round) {
  ScoredGame scored = game(white, black, white_points, round);
  scored.unplayed = true;
  return scored;
}

// Rows named P0, P1, ... with the points and game counts the games and byes give.
std::vector<StandingRow> rows_for(size_t n, const std::vector<ScoredGame>& games,
                                  const std::vector<ByeRecord>& byes = {}) {
  std::vector<StandingRow> rows(n);
  for (size_t i = 0; i < n; ++i) rows[i].name = "P" + std::to_string(i);
  for (const ScoredGame& g : games) {
    rows[g.white].points += g.white_points;
    rows[g.black].points += g.black_points;
    ++rows[g.white].games;
    ++rows[g.black].games;
  }
  for (const ByeRecord& bye : byes) rows[bye.participant].points += bye.points;
  return rows;
}

// Rows named P0, P1, ... with the given points; their other games are not listed.
std::vector<StandingRow> rows_with_points(const std::vector<double>& points) {
  std::vector<StandingRow> rows(points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    rows[i].name = "P" + std::to_string(i);
    rows[i].points = points[i];
  }
  return rows;
}

struct Place {
  size_t index;
  uint32_t rank;
  bool shared;
  std::vector<double> values;  // one per criterion of the policy
};

void expect_standings(const std::vector<StandingRow>& out, const TieBreakPolicy& policy,
                      const std::vector<Place>& places) {
  ASSERT_EQ(out.size(), places.size());
  for (size_t i = 0; i < places.size(); ++i) {
    const Place& p = places[i];
    SCOPED_TRACE("place " + std::to_string(i + 1));
    EXPECT_EQ(out[i].name, "P" + std::to_string(p.index));
    EXPECT_EQ(out[i].rank, p.rank);
    EXPECT_EQ(out[i].shared_rank, p.shared);
    ASSERT_EQ(out[i].tie_breaks.size(), p.values.size());
    for (size_t c = 0; c < p.values.size(); ++c) {
      EXPECT_EQ(out[i].tie_breaks[c].criterion, policy.criteria[c]);
      EXPECT_EQ(out[i].tie_breaks[c].value, p.values[c]) << spelling(policy.criteria[c]);
    }
  }
}

const TieBreakPolicy kEveryCriterion{TieBreakMode::Ordered,
                                     {DirectEncounter, BuchholzCut1, Buchholz, SonnebornBerger,
                                      Wins, BlackWins, Koya, Progressive, TournamentPairingNumber}};

// Six participants, three rounds: P3 forfeits to P2 in round 1 and P1 forfeits to P3 in round
// 3; P5 has a full-point bye and P3 a half-point bye in round 2.
struct ForfeitTournament {
  std::vector<ScoredGame> games{game(0, 1, 1.0, 1), unplayed_game(2, 3, 1.0, 1), game(4, 5, 0.5, 1),
                                game(0, 2, 0.5, 2), game(1, 4, 0.0, 2),          game(4, 0, 0.0, 3),
                                game(2, 5, 0.5, 3), unplayed_game(1, 3, 0.0, 3)};
  std::vector<ByeRecord> byes{{5, 1.0, 2}, {3, 0.5, 2}};
  std::vector<StandingRow> rows = rows_for(6, games, byes);
};

TEST(TieBreaks, EveryCriterionWithForfeitsAndByes) {
  // Reference values worked out independently from the rules (and checked by hand for P1 and
  // P3). Only Buchholz differs between the formats: in Swiss a forfeit counts at most the
  // participant's own points and the cut removes the lowest forfeited entry first.
  ForfeitTournament t;
  const std::vector<Place> common_top = {
      {0, 1, false, {0.0, 3.0, 3.5, 2.75, 2.0, 1.0, 1.5, 5.0, 1.0}},
      {2, 2, false, {0.5, 4.0, 5.5, 3.5, 1.0, 0.0, 2.0, 4.5, 3.0}},
      {5, 3, false, {0.5, 3.0, 4.5, 3.0, 1.0, 0.0, 1.0, 4.0, 6.0}},
      {4, 4, false, {0.0, 4.0, 4.5, 1.25, 1.0, 1.0, 0.5, 3.5, 5.0}}};
  struct Case {
    FormatKind format;
    Place p3;
    Place p1;
  };
  const Case cases[] = {
      {FormatKind::Swiss,
       {3, 5, false, {0.0, 2.0, 3.5, 1.25, 1.0, 0.0, 0.0, 2.0, 4.0}},
       {1, 6, false, {0.0, 4.0, 4.0, 0.0, 0.0, 0.0, 0.0, 0.0, 2.0}}},
      {FormatKind::Scheduled,
       {3, 5, false, {0.0, 3.0, 3.5, 1.25, 1.0, 0.0, 0.0, 2.0, 4.0}},
       {1, 6, false, {0.0, 4.0, 5.5, 0.0, 0.0, 0.0, 0.0, 0.0, 2.0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(spelling(c.format)));
    std::vector<Place> places = common_top;
    places.push_back(c.p3);
    places.push_back(c.p1);
    expect_standings(compute_tie_breaks(t.rows, t.games, t.byes, kEveryCriterion, 3, c.format),
                     kEveryCriterion, places);
  }
}

TEST(TieBreaks, OutputRowsAreCopiesWithNewPlacesAndValues) {
  ForfeitTournament t;
  t.rows[1].elo = -35.5;
  t.rows[1].crashes = 2;
  t.rows[1].tie_breaks = {{Koya, 99.0}, {Wins, 99.0}};
  t.rows[1].rank = 77;
  t.rows[1].shared_rank = true;
  auto before = t.rows;
  TieBreakPolicy policy{TieBreakMode::Ordered, {Wins}};
  auto out = compute_tie_breaks(t.rows, t.games, t.byes, policy, 3, FormatKind::Swiss);
  EXPECT_EQ(t.rows, before);
  const StandingRow& last = out.back();
  EXPECT_EQ(last.name, "P1");
  EXPECT_EQ(last.elo, -35.5);
  EXPECT_EQ(last.crashes, 2U);
  EXPECT_EQ(last.games, 3U);
  EXPECT_EQ(last.rank, 6U);
  EXPECT_FALSE(last.shared_rank);
  EXPECT_EQ(last.tie_breaks, (std::vector<TieBreakValue>{{Wins, 0.0}}));
}

TEST(TieBreaks, SharedPlacesSkipTheFollowingRanks) {
  // P2 is within 1e-9 of P0: one score group, still ordered by exact points.
  auto rows = rows_with_points({1.0, 2.0, 1.0 + 5e-10, 0.5, 1.0 - 2e-9});
  TieBreakPolicy listing{TieBreakMode::Shared, {Wins, TournamentPairingNumber}};
  TieBreakPolicy empty{TieBreakMode::Ordered, {}};
  for (const TieBreakPolicy& policy : {listing, empty}) {
    auto out = compute_tie_breaks(rows, {}, {}, policy, 1, FormatKind::Match);
    expect_standings(out, empty,
                     {{1, 1, false, {}},
                      {2, 2, true, {}},
                      {0, 2, true, {}},
                      {4, 4, false, {}},
                      {3, 5, false, {}}});
  }
  EXPECT_TRUE(compute_tie_breaks({}, {}, {}, kEveryCriterion, 1, FormatKind::Swiss).empty());
}

TEST(TieBreaks, DirectEncounterFindsProvenLeadersOnly) {
  // The worked example, with the leader listed last: P2 beat P0 and P1, who have not met; all
  // three have 2 points. P3 and P4 drew their game and are level too.
  std::vector<ScoredGame> games{game(2, 0, 1.0, 1), game(1, 2, 0.0, 2), game(0, 3, 1.0, 1),
                                game(4, 0, 0.0, 2), game(1, 3, 1.0, 3), game(1, 4, 1.0, 1),
                                game(3, 4, 0.5, 3)};
  TieBreakPolicy policy{TieBreakMode::Ordered, {DirectEncounter}};
  auto out = compute_tie_breaks(rows_for(5, games), games, {}, policy, 3, FormatKind::Swiss);
  expect_standings(out, policy,
                   {{2, 1, false, {2.0}},
                    {0, 2, true, {0.0}},
                    {1, 2, true, {0.0}},
                    {3, 4, true, {0.5}},
                    {4, 4, true, {0.5}}});
}

TEST(TieBreaks, DirectEncounterTakesOutLeadersOneByOne) {
  // Level on points from other games: P3 beat everyone here; then P2, who beat P1 and scored
  // 1.5 of 2 against P0, leads the three left; P0 and P1 never met and stay tied.
  auto rows = rows_with_points({3.0, 3.0, 3.0, 3.0});
  std::vector<ScoredGame> games{game(3, 0, 1.0, 1), game(1, 3, 0.0, 2), game(3, 2, 1.0, 3),
                                game(2, 0, 1.0, 4), game(1, 2, 0.0, 5), game(2, 0, 0.5, 6)};
  TieBreakPolicy policy{TieBreakMode::Ordered, {DirectEncounter, SonnebornBerger}};
  auto out = compute_tie_breaks(rows, games, {}, policy, 6, FormatKind::RoundRobin);
  ASSERT_EQ(out.size(), 4U);
  EXPECT_EQ(out[0].name, "P3");
  EXPECT_EQ(out[0].tie_breaks[0].value, 3.0);
  EXPECT_EQ(out[1].name, "P2");
  EXPECT_EQ(out[1].tie_breaks[0].value, 1.75);
  EXPECT_EQ(out[1].rank, 2U);
  EXPECT_EQ(out[2].name, "P0");
  EXPECT_EQ(out[3].name, "P1");
  EXPECT_EQ(out[2].tie_breaks[0].value, 0.0);
  EXPECT_EQ(out[3].tie_breaks[0].value, 0.0);
}

TEST(TieBreaks, DirectEncounterWhenEveryoneMet) {
  // Each member's value is its score against the others; P3, alone in its group, has 0.
  TieBreakPolicy policy{TieBreakMode::Ordered, {DirectEncounter}};
  auto rows = rows_with_points({1.5, 1.5, 1.5, 4.0});
  std::vector<ScoredGame> decided{game(0, 1, 1.0, 1), game(1, 2, 1.0, 2), game(2, 0, 0.5, 3),
                                  game(3, 0, 1.0, 4)};
  expect_standings(
      compute_tie_breaks(rows, decided, {}, policy, 4, FormatKind::RoundRobin), policy,
      {{3, 1, false, {0.0}}, {0, 2, false, {1.5}}, {1, 3, false, {1.0}}, {2, 4, false, {0.5}}});
  // A cycle of wins leaves all three level.
  std::vector<ScoredGame> cycle{game(0, 1, 1.0, 1), game(1, 2, 1.0, 2), game(2, 0, 1.0, 3)};
  expect_standings(
      compute_tie_breaks(rows, cycle, {}, policy, 3, FormatKind::RoundRobin), policy,
      {{3, 1, false, {0.0}}, {0, 2, true, {1.0}}, {1, 2, true, {1.0}}, {2, 2, true, {1.0}}});
}

TEST(TieBreaks, UnplayedGamesAreNoEncounterInSwissOnly) {
  // P1 beat P0 by forfeit; both end on 1 point.
  std::vector<ScoredGame> games{unplayed_game(1, 0, 1.0, 1), game(2, 3, 0.5, 1), game(0, 3, 1.0, 2),
                                game(2, 1, 1.0, 2)};
  TieBreakPolicy policy{TieBreakMode::Ordered, {DirectEncounter, TournamentPairingNumber}};
  auto rows = rows_for(4, games);
  expect_standings(compute_tie_breaks(rows, games, {}, policy, 2, FormatKind::Swiss), policy,
                   {{2, 1, false, {0.0, 3.0}},
                    {0, 2, false, {0.0, 1.0}},
                    {1, 3, false, {0.0, 2.0}},
                    {3, 4, false, {0.0, 4.0}}});
  expect_standings(compute_tie_breaks(rows, games, {}, policy, 2, FormatKind::Gauntlet), policy,
                   {{2, 1, false, {0.0, 3.0}},
                    {1, 2, false, {1.0, 2.0}},
                    {0, 3, false, {0.0, 1.0}},
                    {3, 4, false, {0.0, 4.0}}});
}

TEST(TieBreaks, EmptyBuchholzIsNegativeZero) {
  // P2 played nothing; P0 has a single entry, which the cut removes.
  std::vector<ScoredGame> games{game(0, 1, 1.0, 1), game(1, 3, 0.5, 2)};
  TieBreakPolicy policy{TieBreakMode::Ordered, {BuchholzCut1, Buchholz}};
  auto out = compute_tie_breaks(rows_for(4, games), games, {}, policy, 2, FormatKind::Swiss);
  for (const StandingRow& row : out) {
    if (row.name != "P0" && row.name != "P2") continue;
    EXPECT_EQ(row.tie_breaks[0].value, 0.0);
    EXPECT_TRUE(std::signbit(row.tie_breaks[0].value)) << row.name;
    if (row.name == "P2") {
      EXPECT_TRUE(std::signbit(row.tie_breaks[1].value));
    }
  }
}

TEST(TieBreaks, ByeRules) {
  // Byes worth 1 (within 1e-9) count as wins; every bye adds its value times the smaller of own
  // points and half the rounds to Sonneborn-Berger.
  std::vector<ByeRecord> byes{{0, 1.0 - 1e-10, 1}, {1, 0.5, 1}, {2, 0.9, 1}};
  TieBreakPolicy policy{TieBreakMode::Ordered, {Wins, SonnebornBerger, BlackWins}};
  auto rows = rows_with_points({3.0, 0.5, 2.0});
  auto out = compute_tie_breaks(rows, {}, byes, policy, 5, FormatKind::Swiss);
  expect_standings(out, policy,
                   {{0, 1, false, {1.0, 2.5 * (1.0 - 1e-10), 0.0}},
                    {2, 2, false, {0.0, 2.0 * 0.9, 0.0}},
                    {1, 3, false, {0.0, 0.25, 0.0}}});
}

TEST(TieBreaks, KoyaCountsOpponentsWithHalfTheMostGames) {
  // The most games is 5, so opponents need 2.5 points, less 1e-9.
  auto rows = rows_with_points({1.0, 2.5 - 5e-10, 2.49, 0.0});
  rows[3].games = 5;
  std::vector<ScoredGame> games{game(0, 1, 1.0, 1), game(0, 2, 0.5, 2), game(3, 1, 0.5, 3)};
  TieBreakPolicy policy{TieBreakMode::Ordered, {Koya}};
  auto out = compute_tie_breaks(rows, games, {}, policy, 3, FormatKind::RoundRobin);
  std::vector<double> koya(4);
  for (const StandingRow& row : out) koya[row.name[1] - '0'] = row.tie_breaks[0].value;
  EXPECT_EQ(koya, (std::vector<double>{1.0, 0.0, 0.0, 0.5}));
}

TEST(TieBreaks, ProgressiveRepeatsTheTotalAfterTheLastResult) {
  std::vector<ScoredGame> games{game(0, 1, 1.0, 1), game(1, 0, 0.5, 2)};
  TieBreakPolicy policy{TieBreakMode::Ordered, {Progressive}};
  struct Case {
    uint32_t rounds;
    double p0;
    double p1;
  };
  const Case cases[] = {
      {5, 1.0 + 1.5 + 1.5 + 1.5 + 1.5, 0.0 + 0.5 * 4},
      {0, 1.0 + 1.5, 0.5},  // the games' last round counts when it is larger
      {4294967295U, 1.5 * 4294967295.0 - 0.5, 0.5 * 4294967294.0},
  };
  for (const Case& c : cases) {
    auto out =
        compute_tie_breaks(rows_for(2, games), games, {}, policy, c.rounds, FormatKind::Match);
    ASSERT_EQ(out[0].name, "P0");
    EXPECT_EQ(out[0].tie_breaks[0].value, c.p0) << c.rounds;
    EXPECT_EQ(out[1].tie_breaks[0].value, c.p1) << c.rounds;
  }
}

TEST(TieBreaks, DefaultPoliciesPerFormat) {
  // Four participants, every game drawn: only the pairing number separates them.
  std::vector<ScoredGame> games;
  uint32_t round = 0;
  for (uint64_t a = 0; a < 4; ++a) {
    for (uint64_t b = a + 1; b < 4; ++b) games.push_back(game(a, b, 0.5, ++round));
  }
  auto rows = rows_for(4, games);
  struct Case {
    FormatKind format;
    std::vector<std::string> criteria;
  };
  const std::vector<std::string> common = {"direct-encounter", "sonneborn-berger", "wins",
                                           "black-wins", "tournament-pairing-number"};
  const Case cases[] = {
      {FormatKind::Match, {}},
      {FormatKind::Knockout, {}},
      {FormatKind::RoundRobin,
       {"direct-encounter", "sonneborn-berger", "koya", "wins", "black-wins",
        "tournament-pairing-number"}},
      {FormatKind::DoubleRoundRobin,
       {"direct-encounter", "sonneborn-berger", "koya", "wins", "black-wins",
        "tournament-pairing-number"}},
      {FormatKind::Gauntlet, common},
      {FormatKind::Pyramid, common},
      {FormatKind::Scheduled, common},
      {FormatKind::Swiss,
       {"direct-encounter", "buchholz-cut1", "buchholz", "sonneborn-berger", "wins", "black-wins",
        "tournament-pairing-number"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(spelling(c.format)));
    auto out =
        compute_tie_breaks(rows, games, {}, default_tie_break_criteria(c.format), 6, c.format);
    ASSERT_EQ(out.size(), 4U);
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i].name, "P" + std::to_string(i));
      EXPECT_EQ(out[i].rank, c.criteria.empty() ? 1U : i + 1);
      EXPECT_EQ(out[i].shared_rank, c.criteria.empty());
      std::vector<std::string> names;
      for (const TieBreakValue& v : out[i].tie_breaks) names.emplace_back(spelling(v.criterion));
      EXPECT_EQ(names, c.criteria);
    }
  }
}

}  // namespace
}  // namespace vantorelle
