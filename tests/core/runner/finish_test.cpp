// The finish of a round robin: ranked standings with tie-breaks and ratings, the crosstable, and
// the tournament_finished event that carries them; byes in the standings.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "recorder.hpp"
#include "runner/tournament_finish.hpp"

namespace vantorelle {
namespace {

using testing::Recorder;
using testing::result_of;

// A and B end level on 2.5 points, A ahead by their direct encounter; C has 1. The games come in
// an order that is not the crosstable's.
void play_round_robin(Recorder& run) {
  // Worked points: B wins both games with C (2); A draws both with C (1), beats B as White and
  // draws as Black (1.5). So A and B end on 2.5 and C on 1, with A ahead of B 1.5 to 0.5 in their
  // direct encounter.
  const GameResult white_wins = result_of(GameOutcome::WhiteWins);
  const GameResult black_wins = result_of(GameOutcome::BlackWins);
  const GameResult draw = result_of(GameOutcome::Draw, Termination::DrawAgreement);
  run.play("C", "B", 5, black_wins);
  run.play("B", "C", 5, white_wins);
  run.play("A", "C", 3, draw);
  run.play("A", "B", 1, white_wins);
  run.play("C", "A", 4, draw);
  run.play("B", "A", 2, draw);
}

TournamentConfig round_robin() {
  TournamentConfig config;
  config.format = FormatKind::RoundRobin;
  return config;
}

std::vector<std::string> names_of(const std::vector<StandingRow>& rows) {
  std::vector<std::string> names;
  for (const StandingRow& row : rows) names.push_back(row.name);
  return names;
}

TEST(Finish, RoundRobinStandingsCrosstableRatingsAndTheFinishEvent) {
  Recorder run(round_robin(), {"A", "B", "C"});
  play_round_robin(run);
  // The state is moved in; the bus check at the end relies on that state having let go of its
  // share.
  const TournamentOutcome outcome = finish_tournament(std::move(run.state));

  EXPECT_EQ(outcome.stop_cause, "completed");
  EXPECT_EQ(outcome.games, 6u);
  // No pentanomial pairs are counted for this round robin.
  EXPECT_EQ(outcome.pentanomial.pairs(), 0u);
  ASSERT_EQ(names_of(outcome.standings), (std::vector<std::string>{"A", "B", "C"}));
  // The round robin's default criteria, in the order each row must carry them.
  const std::vector<TieBreakCriterion> round_robin_criteria = {
      TieBreakCriterion::DirectEncounter,
      TieBreakCriterion::SonnebornBerger,
      TieBreakCriterion::Koya,
      TieBreakCriterion::Wins,
      TieBreakCriterion::BlackWins,
      TieBreakCriterion::TournamentPairingNumber};
  for (size_t i = 0; i < 3; ++i) {
    const StandingRow& row = outcome.standings[i];
    EXPECT_EQ(row.rank, i + 1);
    // The direct encounter separates A from B, so no rank is shared.
    EXPECT_FALSE(row.shared_rank);
    std::vector<TieBreakCriterion> criteria;
    for (const TieBreakValue& v : row.tie_breaks) criteria.push_back(v.criterion);
    EXPECT_EQ(criteria, round_robin_criteria);
  }
  EXPECT_EQ(outcome.standings[0].points, 2.5);
  EXPECT_EQ(outcome.standings[1].points, 2.5);
  EXPECT_EQ(outcome.standings[2].points, 1.0);

  double rating_sum = 0.0;
  for (const StandingRow& row : outcome.standings) {
    ASSERT_TRUE(row.elo.has_value()) << row.name;
    rating_sum += *row.elo;
  }
  // The ratings are centred: they sum to zero within rounding.
  EXPECT_NEAR(rating_sum, 0.0, 1e-6);
  EXPECT_GT(*outcome.standings[1].elo, *outcome.standings[2].elo);

  EXPECT_EQ(outcome.crosstable.names, (std::vector<std::string>{"A", "B", "C"}));
  // Each cell reads row, column, wins, losses, draws, score from the row's side, with one cell per
  // ordered pair that met and none on the diagonal; A against B is one win and one draw for 1.5.
  EXPECT_EQ(outcome.crosstable.cells, (std::vector<CrosstableCell>{
                                          {0, 1, 1, 0, 1, 1.5},
                                          {0, 2, 0, 0, 2, 1.0},
                                          {1, 0, 0, 1, 1, 0.5},
                                          {1, 2, 2, 0, 0, 2.0},
                                          {2, 0, 0, 0, 2, 1.0},
                                          {2, 1, 0, 2, 0, 0.0},
                                      }));

  const std::vector<Event> events = run.published();
  // The finish publishes exactly one event: a TournamentFinished carrying the same standings and
  // crosstable as the outcome.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::get<TournamentFinished>(events[0]),
            (TournamentFinished{outcome.standings, "completed", outcome.crosstable}));
  // Only the Recorder's own pointer may remain; a count above one means the finished state kept
  // the bus alive.
  EXPECT_EQ(run.bus.use_count(), 1) << "the finished state still holds the bus";
}

// Ratings are placed by crosstable column so two outcomes compare position by position; a missing
// rating becomes -1e9 and fails the comparison instead of passing as zero.
std::vector<double> ratings_of(const TournamentOutcome& outcome) {
  std::vector<double> ratings(outcome.standings.size());
  for (const StandingRow& row : outcome.standings) {
    const auto index = std::ranges::find(outcome.crosstable.names, row.name);
    ratings[static_cast<size_t>(index - outcome.crosstable.names.begin())] = row.elo.value_or(-1e9);
  }
  return ratings;
}

// A game without a result tells nothing about strength: it must not count as a Black win.
TEST(Finish, AnUnterminatedGameLeavesTheRatingsAlone) {
  Recorder with(round_robin(), {"A", "B", "C"});
  Recorder without(round_robin(), {"A", "B", "C"});
  play_round_robin(with);
  play_round_robin(without);
  // Were the extra game read as Black's win, B would gain on A and every rating would shift.
  with.play("A", "B", 6, result_of(GameOutcome::Unterminated, Termination::Unterminated));
  const std::vector<double> expected = ratings_of(finish_tournament(std::move(without.state)));
  const std::vector<double> actual = ratings_of(finish_tournament(std::move(with.state)));
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-9) << i;
}

TEST(Finish, AConfiguredPolicyReplacesTheFormatsDefault) {
  TournamentConfig config = round_robin();
  // Shared mode with no criteria: A and B tie on 2.5 and share rank 1 with no tie-break values,
  // and C takes rank 3, not 2, since two places are used above it.
  config.tie_breaks = TieBreakPolicy{.mode = TieBreakMode::Shared, .criteria = {}};
  Recorder run(config, {"A", "B", "C"});
  play_round_robin(run);
  const TournamentOutcome outcome = finish_tournament(std::move(run.state));
  ASSERT_EQ(outcome.standings.size(), 3u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(outcome.standings[i].rank, 1u);
    EXPECT_TRUE(outcome.standings[i].shared_rank);
    EXPECT_TRUE(outcome.standings[i].tie_breaks.empty());
  }
  EXPECT_EQ(outcome.standings[2].rank, 3u);
  EXPECT_EQ(outcome.standings[2].name, "C");
}

TEST(Finish, ByesScoreOnceAndArePublishedUnlessTheLogHasThem) {
  TournamentConfig config;
  config.format = FormatKind::Swiss;
  Recorder run(config, {"A", "B", "C"});
  // Bye records read participant index, points, round: index 2 is C, so this bye is published as
  // ByeAwarded for round 1.
  award_bye(run.state, ByeRecord{2, 1.0, 1}, ByeEvent::Publish);
  // Already in the log: kept in the state and scored, but not published again.
  award_bye(run.state, ByeRecord{1, 0.5, 2}, ByeEvent::AlreadyLogged);
  // Neither published nor kept, as the next two checks show.
  award_bye(run.state, ByeRecord{3, 1.0, 2}, ByeEvent::Publish);  // no such participant
  EXPECT_EQ(run.published_of<ByeAwarded>(), (std::vector{ByeAwarded{1, "C", 1.0}}));
  EXPECT_EQ(run.state.byes, (std::vector{ByeRecord{2, 1.0, 1}, ByeRecord{1, 0.5, 2}}));
  run.play("A", "B", 1, result_of(GameOutcome::WhiteWins));

  const TournamentOutcome outcome = finish_tournament(std::move(run.state));
  // A beats B for 1.0; C has 1.0 from its bye alone with no game played; B's 0.5 bye counts once.
  ASSERT_EQ(names_of(outcome.standings), (std::vector<std::string>{"A", "C", "B"}));
  EXPECT_EQ(outcome.standings[1].points, 1.0);
  EXPECT_EQ(outcome.standings[1].games, 0u);
  EXPECT_EQ(outcome.standings[2].points, 0.5);
}

}  // namespace
}  // namespace vantorelle
