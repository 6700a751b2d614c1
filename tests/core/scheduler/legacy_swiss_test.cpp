// The legacy Swiss system: score ranking, repeat-free pairing, colours by balance and byes.
#include <gtest/gtest.h>

#include "scheduler/repeat_free_pairing.hpp"
#include "scheduler_support.hpp"

namespace vantorelle {
namespace {

using testing::job_lines;
using testing::make_scheduler;
using testing::next_batch_of;
using testing::results_of;

using Lines = std::vector<std::string>;

// Builds a Swiss config; bye is the points a bye earns, as ByeRecord.points reports.
TournamentConfig swiss(uint32_t rounds, uint32_t games = 1, double bye = 1.0) {
  return {.format = FormatKind::Swiss, .rounds = rounds, .games = games, .swiss_bye = bye};
}

TEST(RepeatFreePairing, SearchAndBudget) {
  const struct {
    const char* name;
    std::vector<uint64_t> ranking;
    std::set<ParticipantPair> played;
    uint32_t budget;
    std::optional<std::vector<ParticipantPair>> expected;
    uint32_t left;
  } cases[] = {
      {"top meets next", {0, 1, 2, 3}, {}, 10, {{{0, 1}, {2, 3}}}, 8},
      {"ranking order, not index order", {3, 1, 0, 2}, {}, 10, {{{3, 1}, {0, 2}}}, 8},
      {"a repeat costs a try", {0, 1, 2, 3}, {{0, 1}}, 10, {{{0, 2}, {1, 3}}}, 7},
      {"budget spent exactly", {0, 1, 2, 3}, {{0, 1}}, 3, {{{0, 2}, {1, 3}}}, 0},
      {"budget short by one", {0, 1, 2, 3}, {{0, 1}}, 2, std::nullopt, 0},
      // 0-2 would leave 1-3, a repeat: the search backs up to 0-3.
      {"backtracking", {0, 1, 2, 3}, {{0, 1}, {1, 3}}, 20, {{{0, 3}, {1, 2}}}, 15},
      {"no repeat-free pairing", {0, 1, 2, 3}, {{0, 1}, {0, 2}, {0, 3}}, 100, std::nullopt, 97},
      {"one entry", {5}, {}, 0, std::vector<ParticipantPair>{}, 0},
      {"no entries", {}, {}, 0, std::vector<ParticipantPair>{}, 0},
  };
  for (const auto& c : cases) {
    // The budget is taken by reference and lowered once for each candidate pair tried, repeat or
    // not: with 0-1 already played the tries are 0-1, 0-2 and 1-3, leaving 7 of 10, and a budget
    // of 2 runs out first and yields no pairing.
    uint32_t budget = c.budget;
    // In the backtracking case the five tries are 0-1, 0-2, 1-3, 0-3 and 1-2, leaving 15 of 20; a
    // lone entry gives an empty pairing, not none.
    EXPECT_EQ(find_repeat_free_pairing(c.ranking, c.played, budget), c.expected) << c.name;
    EXPECT_EQ(budget, c.left) << c.name;
  }
}

TEST(LegacySwiss, RoundsFollowScoresAndBalances) {
  const struct {
    const char* name;
    double round_one_white_score;
    Lines round_two;
  } cases[] = {
      {"both Whites won: ranking 0, 2, 1, 3", 1.0, {"3/3 r2 0-2", "4/4 r2 1-3"}},
      {"both Blacks won: ranking 1, 3, 0, 2", 0.0, {"3/3 r2 1-3", "4/4 r2 0-2"}},
      {"all level: 0-1 would repeat", 0.5, {"3/3 r2 0-2", "4/4 r2 1-3"}},
  };
  for (const auto& c : cases) {
    // Four entrants, one game an encounter; each case feeds the same White score to both round-one
    // games.
    Scheduler scheduler = make_scheduler(swiss(3), 4);
    const Batch first = next_batch_of(scheduler);
    ASSERT_EQ(job_lines(first), (Lines{"1/1 r1 0-1", "2/2 r1 2-3"}));
    EXPECT_EQ(job_lines(next_batch_of(scheduler, results_of(first, c.round_one_white_score))),
              c.round_two)
        << c.name;
  }
}

TEST(LegacySwiss, SmallerColourBalanceGetsWhite) {
  Scheduler scheduler = make_scheduler(swiss(3), 4);
  const Batch first = next_batch_of(scheduler);
  const Batch second = next_batch_of(scheduler, results_of(first, 1.0));  // 0-2, 1-3
  // 0 (2 points, +2) meets 3 (0 points, -2); 1 and 2 (1 point, balance 0 each).
  EXPECT_EQ(job_lines(next_batch_of(scheduler, results_of(second, 1.0))),
            (Lines{"5/5 r3 3-0", "6/6 r3 1-2"}));
  // Three rounds were configured, so the call after the third succeeds with no batch.
  auto after = scheduler.next_batch({});
  ASSERT_TRUE(after.has_value());
  EXPECT_FALSE(after->has_value());
}

TEST(LegacySwiss, PairedEncountersKeepBalancesLevel) {
  Scheduler scheduler = make_scheduler(swiss(2, 2), 4);
  const Batch first = next_batch_of(scheduler);
  std::vector<RoundResult> results = results_of(first, 0.5);
  results[2].white_score = 0.0;  // 3 beats 2 twice
  results[3].white_score = 1.0;
  // 3 won both games (2 points), 0 and 1 drew (1 each), 2 lost both: the ranking gives 3-0 and
  // 1-2, and as each encounter plays both colours every balance stays at zero.
  EXPECT_EQ(job_lines(next_batch_of(scheduler, results)),
            (Lines{"5/3 r2 3-0", "6/3 r2 0-3", "7/4 r2 1-2", "8/4 r2 2-1"}));
}

TEST(LegacySwiss, ByeGoesToTheLowestEligible) {
  Scheduler scheduler = make_scheduler(swiss(3, 1, 0.5), 5);
  const Batch first = next_batch_of(scheduler);
  EXPECT_EQ(job_lines(first), (Lines{"1/1 r1 0-1", "2/2 r1 2-3"}));
  EXPECT_EQ(scheduler.take_pending_byes(),
            (std::vector<ByeRecord>{{.participant = 4, .points = 0.5, .round = 1}}));
  // Taking the byes empties the pending list, so a second take is empty until a new round adds
  // one.
  EXPECT_TRUE(scheduler.take_pending_byes().empty());
  // All level at 0.5: 4 had the bye, so it goes to 3, and 0-1 is not repeated.
  EXPECT_EQ(job_lines(next_batch_of(scheduler, results_of(first, 0.5))),
            (Lines{"3/3 r2 0-2", "4/4 r2 1-4"}));
  EXPECT_EQ(scheduler.take_pending_byes(),
            (std::vector<ByeRecord>{{.participant = 3, .points = 0.5, .round = 2}}));
}

// Three engines over three rounds sit out once each: 0, who won by forfeit, sits out last, when
// nobody else may, rather than stop the tournament.
TEST(LegacySwiss, ForfeitWinnerGetsTheByeOnlyWhenNobodyElseMay) {
  for (const bool forfeit : {true, false}) {
    Scheduler scheduler = make_scheduler(swiss(3), 3);
    const Batch first = next_batch_of(scheduler);  // 0-1, bye 2
    std::vector<RoundResult> results = results_of(first, 1.0);
    if (forfeit) results[0].forfeit_winner = 0;
    const Batch second = next_batch_of(scheduler, results);  // bye 1
    EXPECT_EQ(job_lines(second), (Lines{"2/2 r2 2-0"}));
    // The round-two bye, to 1, is taken and dropped so that the later check sees round three's
    // alone.
    scheduler.take_pending_byes();
    const Batch third = next_batch_of(scheduler, results_of(second, 0.5));
    // After 2 and 1 have sat out, only 0 is left to take the bye, and it gets the full point from
    // swiss(3).
    EXPECT_EQ(job_lines(third), (Lines{"3/3 r3 1-2"})) << forfeit;
    EXPECT_EQ(scheduler.take_pending_byes(),
              (std::vector<ByeRecord>{{.participant = 0, .points = 1.0, .round = 3}}))
        << forfeit;
  }
}

TEST(LegacySwiss, NoRoundWithoutRepeatFails) {
  Scheduler scheduler = make_scheduler(swiss(4), 4);
  Batch batch = next_batch_of(scheduler);
  // Three rounds of two pairs use all six pairs among four entrants, so round four has no
  // repeat-free pairing and the call fails with a config error.
  for (int round = 2; round <= 3; ++round) batch = next_batch_of(scheduler, results_of(batch, 0.5));
  auto fourth = scheduler.next_batch(results_of(batch, 0.5));
  ASSERT_FALSE(fourth.has_value());
  EXPECT_EQ(fourth.error(),
            CoreError::config("Swiss round 4 cannot be paired without a repeat; reduce `rounds`"));
}

TEST(LegacySwiss, LonePlayerGetsAnEmptyRoundAndTheBye) {
  Scheduler scheduler = make_scheduler(swiss(1), 1);
  // A lone entrant still gets a round: the batch is empty rather than absent, and the entrant
  // takes the full-point bye.
  EXPECT_TRUE(next_batch_of(scheduler).empty());
  EXPECT_EQ(scheduler.take_pending_byes(),
            (std::vector<ByeRecord>{{.participant = 0, .points = 1.0, .round = 1}}));
}

TEST(SchedulerFeedback, ForeignParticipantIsRefused) {
  const RoundResult bad[] = {
      {.white = 0, .black = 9, .white_score = 1.0},
      {.forfeit_winner = 9, .white = 0, .black = 1, .white_score = 1.0},
  };
  // Each bad result is fed alone to a fresh scheduler after its first round; 9 lies outside
  // entrants 0 to 3, whether as a player or as the forfeit winner.
  for (const RoundResult& result : bad) {
    Scheduler scheduler = make_scheduler(swiss(2), 4);
    next_batch_of(scheduler);
    auto batch = scheduler.next_batch(std::span(&result, 1));
    ASSERT_FALSE(batch.has_value());
    EXPECT_EQ(batch.error(),
              CoreError::config("scheduler feedback contains an invalid participant"));
  }
}

}  // namespace
}  // namespace vantorelle
