// Knockout: the bracket's seeding and byes, progression from the results fed back, the three
// tie-break stages of a level pair, and the encounters decided as the schedule reports them.
#include <gtest/gtest.h>

#include "scheduler_support.hpp"

namespace vantorelle {
namespace {

using testing::job_lines;
using testing::make_scheduler;
using testing::next_batch_of;

using Lines = std::vector<std::string>;
using Decided = std::vector<DecidedEncounter>;

// The batch's results with the named participants winning every game they play (the
// lower-indexed side of any other pair draws).
std::vector<RoundResult> winners(const Batch& batch, std::initializer_list<uint64_t> winning) {
  std::vector<RoundResult> results;
  for (const GameJob& job : batch) {
    const bool white_wins = std::find(winning.begin(), winning.end(), job.white) != winning.end();
    const bool black_wins = std::find(winning.begin(), winning.end(), job.black) != winning.end();
    // White is checked first, so if both players are listed White takes the point; an empty list
    // draws every game, which the tie-break tests use to keep a pair level.
    const double score = white_wins ? 1.0 : (black_wins ? 0.0 : 0.5);
    results.push_back({.white = job.white, .black = job.black, .white_score = score});
  }
  return results;
}

// Finished means the call succeeds and holds no batch; a failed ASSERT here returns only from this
// helper, so the calling test goes on to its later checks.
void expect_finished(Scheduler& scheduler, std::span<const RoundResult> results) {
  auto batch = scheduler.next_batch(results);
  ASSERT_TRUE(batch.has_value()) << batch.error().display();
  EXPECT_FALSE(batch->has_value());
}

TEST(Knockout, FirstRoundByesAndPairs) {
  // In every case here byes fill the field up to the next power of two and go to the top seeds,
  // and the rest pair outermost first: six entrants in a bracket of eight give byes to 0 and 1,
  // then 2-5 and 3-4.
  const struct {
    size_t field;
    Lines expected;
  } cases[] = {
      {2, {"1/1 r1 0-1"}},
      {3, {"1/1 r1 1-2"}},
      {5, {"1/1 r1 3-4"}},
      {6, {"1/1 r1 2-5", "2/2 r1 3-4"}},
      {8, {"1/1 r1 0-7", "2/2 r1 1-6", "3/3 r1 2-5", "4/4 r1 3-4"}},
  };
  for (const auto& c : cases) {
    Scheduler scheduler = make_scheduler({.format = FormatKind::Knockout, .games = 1}, c.field);
    EXPECT_EQ(job_lines(next_batch_of(scheduler)), c.expected) << c.field;
    EXPECT_TRUE(scheduler.take_pending_byes().empty()) << "knockout byes are not Swiss byes";
  }
}

TEST(Knockout, OneParticipantHasNoGames) {
  // A lone entrant is champion at once: the very first call finishes with no games.
  Scheduler scheduler = make_scheduler({.format = FormatKind::Knockout}, 1);
  expect_finished(scheduler, {});
}

TEST(Knockout, FavouritesWinAFieldOfFive) {
  Scheduler scheduler = make_scheduler({.format = FormatKind::Knockout, .games = 1}, 5);
  const Batch first = next_batch_of(scheduler);
  // Only 3 is listed, so 3 beats 4; round two pairs 0 with the lowest survivor 3 and 1 with 2, and
  // the numbering carries on at game and encounter 2.
  const Batch second = next_batch_of(scheduler, winners(first, {3}));
  EXPECT_EQ(job_lines(second), (Lines{"2/2 r2 0-3", "3/3 r2 1-2"}));
  const Batch final_round = next_batch_of(scheduler, winners(second, {0, 1}));
  EXPECT_EQ(job_lines(final_round), (Lines{"4/4 r3 0-1"}));
  expect_finished(scheduler, winners(final_round, {0}));
  // A call after the end still finishes, and the seven entries below show it recorded nothing new.
  expect_finished(scheduler, {});
  // Byes go through as their round starts; the final is decided once the schedule is found over,
  // and only once.
  EXPECT_EQ(scheduler.decided_encounters(), (Decided{{1, 0, 0, DecidedBy::Bye},
                                                     {1, 1, 1, DecidedBy::Bye},
                                                     {1, 2, 2, DecidedBy::Bye},
                                                     {1, 3, 4},
                                                     {2, 0, 3},
                                                     {2, 1, 2},
                                                     {3, 0, 1}}));
}

TEST(Knockout, ByeHoldersMeetTheWinnersBySeed) {
  // Round two pairs by seed, not by the pair a winner came from: 0 meets the highest-numbered
  // winner and 1 the other, so winners 5 and 4 give 0-5 and 1-4.
  const struct {
    std::initializer_list<uint64_t> round_one_winners;
    Lines round_two;
  } cases[] = {
      {{2, 3}, {"3/3 r2 0-3", "4/4 r2 1-2"}},
      {{5, 4}, {"3/3 r2 0-5", "4/4 r2 1-4"}},
  };
  for (const auto& c : cases) {
    Scheduler scheduler = make_scheduler({.format = FormatKind::Knockout, .games = 1}, 6);
    const Batch first = next_batch_of(scheduler);
    EXPECT_EQ(job_lines(next_batch_of(scheduler, winners(first, c.round_one_winners))),
              c.round_two);
  }
}

TEST(Knockout, LevelMatchGoesThroughEveryTieBreakStage) {
  // In these lines the second number is the encounter: both games of a pair share it, and each
  // tie-break stage opens a new encounter in the same round.
  Scheduler scheduler = make_scheduler({.format = FormatKind::Knockout, .games = 2}, 2);
  const Batch regular = next_batch_of(scheduler);
  EXPECT_EQ(job_lines(regular), (Lines{"1/1 r1 0-1", "2/1 r1 1-0"}));
  // Drawing both regular games leaves the pair level at 1-1, so the same pair replays two first
  // tie-break games tagged T1.
  const Batch first_tie_break = next_batch_of(scheduler, winners(regular, {}));
  EXPECT_EQ(job_lines(first_tie_break), (Lines{"3/2 r1 0-1 T1", "4/2 r1 1-0 T1"}));
  // One win each is level too.
  const std::vector<RoundResult> one_each = {{.white = 0, .black = 1, .white_score = 1.0},
                                             {.white = 1, .black = 0, .white_score = 1.0}};
  const Batch second_tie_break = next_batch_of(scheduler, one_each);
  EXPECT_EQ(job_lines(second_tie_break), (Lines{"5/3 r1 0-1 T2", "6/3 r1 1-0 T2"}));
  // With the second stage drawn too, one armageddon game follows with 0 as White.
  const Batch armageddon = next_batch_of(scheduler, winners(second_tie_break, {}));
  EXPECT_EQ(job_lines(armageddon), (Lines{"7/4 r1 0-1 A"}));
  // The recorder counts an armageddon draw as a Black win, so White scores 0.
  expect_finished(scheduler, winners(armageddon, {1}));
  EXPECT_EQ(scheduler.decided_encounters(), (Decided{{1, 1, 0, DecidedBy::Armageddon}}));
}

TEST(Knockout, ArmageddonIsDecidedByWhiteScore) {
  const struct {
    double white_score;
    uint64_t champion;
  } cases[] = {{0.0, 2}, {1.0, 1}, {0.5, 1}};
  for (const auto& c : cases) {
    Scheduler scheduler = make_scheduler({.format = FormatKind::Knockout, .games = 1}, 3);
    Batch batch = next_batch_of(scheduler);  // 1-2; 0 waits with a bye
    // Each fed draw levels the current stage, so three of them move from the regular game through
    // T1 and T2 to armageddon, one game a stage here.
    for (int stage = 0; stage < 3; ++stage) batch = next_batch_of(scheduler, winners(batch, {}));
    ASSERT_EQ(job_lines(batch), (Lines{"4/4 r1 1-2 A"}));
    const std::vector<RoundResult> result = {
        {.white = 1, .black = 2, .white_score = c.white_score}};
    const Batch final_round = next_batch_of(scheduler, result);
    EXPECT_EQ(job_lines(final_round), (Lines{fmt::format("5/5 r2 0-{}", c.champion)}))
        << c.white_score;
    // The armageddon pair is 1 and 2, summing to 3, so 3 - champion names the loser, e.g. champion
    // 1 leaves 2.
    EXPECT_EQ(scheduler.decided_encounters(),
              (Decided{{1, 0, 0, DecidedBy::Bye},
                       {1, c.champion, 3 - c.champion, DecidedBy::Armageddon}}))
        << c.white_score;
  }
}

TEST(Knockout, HalfOfTheGamesIsLevel) {
  const struct {
    std::vector<double> white_scores;  // games 1-3: 0-1, 1-0, 0-1
    bool level;
  } cases[] = {
      {{1.0, 1.0, 0.5}, true},   // 1.5 - 1.5
      {{1.0, 0.5, 0.5}, false},  // 2 - 1
      {{0.0, 1.0, 0.5}, false},  // 0.5 - 2.5
  };
  for (const auto& c : cases) {
    Scheduler scheduler = make_scheduler({.format = FormatKind::Knockout, .games = 3}, 2);
    const Batch regular = next_batch_of(scheduler);
    ASSERT_EQ(regular.size(), 3u);
    std::vector<RoundResult> results;
    for (size_t i = 0; i < regular.size(); ++i) {
      results.push_back(
          {.white = regular[i].white, .black = regular[i].black, .white_score = c.white_scores[i]});
    }
    // Level means each side holds exactly half of the points: then the next batch exists and opens
    // with a first tie-break game, otherwise this two-entrant bracket is over and no batch comes.
    auto next = scheduler.next_batch(results);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->has_value(), c.level);
    if (c.level) {
      EXPECT_EQ((*next)->front().kind, JobKind::FirstTieBreakMatch);
    }
  }
}

TEST(Knockout, TiesOfOneRoundShareTheirStagesWhileDecidedPairsWait) {
  Scheduler scheduler = make_scheduler({.format = FormatKind::Knockout, .games = 2}, 8);
  const Batch regular = next_batch_of(scheduler);
  ASSERT_EQ(regular.size(), 8u);
  // 0 and 4 win both their games; the drawn pairs 1-6 and 2-5 replay together in one batch as
  // encounters 5 and 6, and the decided pairs get no games meanwhile.
  const Batch first_tie_break = next_batch_of(scheduler, winners(regular, {0, 4}));
  EXPECT_EQ(job_lines(first_tie_break),
            (Lines{"9/5 r1 1-6 T1", "10/5 r1 6-1 T1", "11/6 r1 2-5 T1", "12/6 r1 5-2 T1"}));
  // 6 wins its first tie-break, so only 2-5 goes on to the second stage, as encounter 7.
  const Batch second_tie_break = next_batch_of(scheduler, winners(first_tie_break, {6}));
  EXPECT_EQ(job_lines(second_tie_break), (Lines{"13/7 r1 2-5 T2", "14/7 r1 5-2 T2"}));
  // Round two waits until the last tie resolves; survivors 0, 2, 4 and 6 pair outermost first, 0-6
  // and 2-4.
  EXPECT_EQ(job_lines(next_batch_of(scheduler, winners(second_tie_break, {2}))),
            (Lines{"15/8 r2 0-6", "16/8 r2 6-0", "17/9 r2 2-4", "18/9 r2 4-2"}));
  // In the order decided, the pairs the tie-breaks settled last, each with its stage.
  EXPECT_EQ(scheduler.decided_encounters(), (Decided{{1, 0, 7},
                                                     {1, 4, 3},
                                                     {1, 6, 1, DecidedBy::FirstTieBreakMatch},
                                                     {1, 2, 5, DecidedBy::SecondTieBreakMatch}}));
}

// The bracket of slots decides an encounter once its leader is out of reach; a bye goes through
// as its round starts.
TEST(Knockout, SlotBracketReportsEachEncounterItDecides) {
  Scheduler scheduler = make_scheduler(
      {.format = FormatKind::Knockout, .games = 1, .pairing_rule = PairingRule::Cutechess}, 3);
  const Batch first = next_batch_of(scheduler);
  ASSERT_EQ(first.size(), 1u);
  // This test does not fix the slot rule's seating, so it reads the players from the batch and
  // lets Black win.
  const uint64_t winner = first[0].black;
  const uint64_t loser = first[0].white;
  const Batch final_round = next_batch_of(scheduler, winners(first, {winner}));
  // The entrants 0, 1 and 2 sum to 3, so subtracting both players leaves whoever sat out.
  const uint64_t bye_holder = 3 - winner - loser;
  const DecidedEncounter bye{1, bye_holder, bye_holder, DecidedBy::Bye};
  // After round one the bye comes first, then the played pair; the final is not listed until the
  // schedule is found over.
  EXPECT_EQ(scheduler.decided_encounters(), (Decided{bye, {1, winner, loser}}));
  ASSERT_EQ(final_round.size(), 1u);
  expect_finished(scheduler, winners(final_round, {bye_holder}));
  EXPECT_EQ(scheduler.decided_encounters(),
            (Decided{bye, {1, winner, loser}, {2, bye_holder, winner}}));
}

// An encounter level after its games goes on; the games beyond its length that decided it are
// counted.
TEST(Knockout, SlotBracketCountsTheExtraGamesThatDecidedAnEncounter) {
  Scheduler scheduler = make_scheduler(
      {.format = FormatKind::Knockout, .games = 1, .pairing_rule = PairingRule::Cutechess}, 2);
  const Batch first = next_batch_of(scheduler);
  ASSERT_EQ(first.size(), 1u);
  const Batch extra = next_batch_of(scheduler, winners(first, {}));  // drawn: level
  ASSERT_EQ(extra.size(), 1u);
  const uint64_t winner = extra[0].white;
  expect_finished(scheduler, winners(extra, {winner}));
  // The entrants are 0 and 1, so 1 - winner is the loser.
  EXPECT_EQ(scheduler.decided_encounters(),
            (Decided{{1, winner, 1 - winner, DecidedBy::ExtraGames, 1}}));
}

TEST(Knockout, TieBreakOpenings) {
  const struct {
    AdvancePolicy policy;
    Lines labels;  // regular, first, second tie-break and armageddon games
  } cases[] = {
      {AdvancePolicy::Default, {"o1", "o1", "o2", "o2", "o3", "o3", "o3"}},
      {AdvancePolicy::Encounter, {"o1", "o1", "o2", "o2", "o3", "o3", "o3"}},
      {AdvancePolicy::Round, {"o1", "o1", "o1", "o1", "o1", "o1", "o1"}},
  };
  // Under Default and Encounter each stage takes a fresh opening for both its games, while
  // armageddon reuses the second tie-break's; under Round every game of round one keeps o1.
  for (const auto& c : cases) {
    TournamentConfig config{.format = FormatKind::Knockout, .games = 2};
    config.openings = OpeningsConfig{.file = "book.pgn", .policy = c.policy};
    Scheduler scheduler = make_scheduler(config, 2);
    Lines labels;
    Batch batch = next_batch_of(scheduler);
    // Four stages are read, with draws fed after the first three, giving seven labels: two games
    // for each of the regular and tie-break stages and one armageddon game.
    for (int stage = 0; stage < 4; ++stage) {
      for (const GameJob& job : batch) labels.push_back(job.opening->label);
      if (stage < 3) batch = next_batch_of(scheduler, winners(batch, {}));
    }
    EXPECT_EQ(labels, c.labels) << spelling(c.policy);
  }
}

}  // namespace
}  // namespace vantorelle
