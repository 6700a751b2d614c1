// Match, round robin, double round robin, gauntlet and pyramid: the whole schedule in one batch (a
// long match in bounded ones), and the rules of one encounter (repeat, noswap, reverse, openings).
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>

#include "scheduler/format_meetings.hpp"
#include "scheduler_support.hpp"

namespace vantorelle {
namespace {

using testing::job_lines;
using testing::make_scheduler;
using testing::next_batch_of;

using Lines = std::vector<std::string>;

// Takes the config by value and returns the copy with its openings read from a book file under the
// given advance policy, so a braced initializer can be passed straight in.
TournamentConfig with_file_openings(TournamentConfig config, AdvancePolicy policy) {
  config.openings = OpeningsConfig{.file = "book.epd", .policy = policy};
  return config;
}

TEST(SchedulerEncounter, ColoursPairsAndOpeningsOfOneEncounter) {
  // Each expected line reads game/pair, round, white-black, opening label. With repeat, the two
  // games of a pair share an opening and swap colours (0-1 then 1-0). Without it, each game is its
  // own pair with a fresh opening and the same colours. Noswap keeps 0-1 in both games and reverse
  // starts from 1-0. Three games leave a third game alone in pair 2, and zero games still yields
  // one game.
  const struct {
    uint32_t games;
    bool repeat, noswap, reverse;
    Lines expected;
  } cases[] = {
      {2, true, false, false, {"1/1 r1 0-1 o1", "2/1 r1 1-0 o1"}},
      {2, true, true, false, {"1/1 r1 0-1 o1", "2/1 r1 0-1 o1"}},
      {2, false, false, false, {"1/1 r1 0-1 o1", "2/2 r1 0-1 o2"}},
      {2, true, false, true, {"1/1 r1 1-0 o1", "2/1 r1 0-1 o1"}},
      {2, false, false, true, {"1/1 r1 1-0 o1", "2/2 r1 1-0 o2"}},
      {3, true, false, false, {"1/1 r1 0-1 o1", "2/1 r1 1-0 o1", "3/2 r1 0-1 o2"}},
      {4, true, true, true, {"1/1 r1 1-0 o1", "2/1 r1 1-0 o1", "3/2 r1 1-0 o2", "4/2 r1 1-0 o2"}},
      {0, true, false, false, {"1/1 r1 0-1 o1"}},
  };
  for (const auto& c : cases) {
    const TournamentConfig config = with_file_openings(
        {.games = c.games, .repeat = c.repeat, .noswap = c.noswap, .reverse = c.reverse},
        AdvancePolicy::Default);
    // Two participants, 0 and 1, so the colours in the expected lines are always 0-1 or 1-0.
    Scheduler scheduler = make_scheduler(config, 2);
    // The message names the flags, since the cases differ only in them.
    EXPECT_EQ(job_lines(next_batch_of(scheduler)), c.expected)
        << c.games << " games, repeat " << c.repeat << ", noswap " << c.noswap << ", reverse "
        << c.reverse;
  }
}

TEST(SchedulerEncounter, OpeningPolicies) {
  // The match cases play rounds 2 of 4 games, eight jobs in all. Default gives each pair its own
  // opening (o1 to o4) and Encounter gives one per round of the match (o1 in r1, o2 in r2). Game
  // gives one per game, so o1 comes back at game 5.
  const struct {
    FormatKind format;
    AdvancePolicy policy;
    uint32_t games;
    Lines expected;
  } cases[] = {
      {FormatKind::Match,
       AdvancePolicy::Default,
       4,
       {"1/1 r1 0-1 o1", "2/1 r1 1-0 o1", "3/2 r1 0-1 o2", "4/2 r1 1-0 o2", "5/3 r2 0-1 o3",
        "6/3 r2 1-0 o3", "7/4 r2 0-1 o4", "8/4 r2 1-0 o4"}},
      {FormatKind::Match,
       AdvancePolicy::Encounter,
       4,
       {"1/1 r1 0-1 o1", "2/1 r1 1-0 o1", "3/2 r1 0-1 o1", "4/2 r1 1-0 o1", "5/3 r2 0-1 o2",
        "6/3 r2 1-0 o2", "7/4 r2 0-1 o2", "8/4 r2 1-0 o2"}},
      // Every game takes the next opening; the pairs still swap colours.
      {FormatKind::Match,
       AdvancePolicy::Game,
       4,
       {"1/1 r1 0-1 o1", "2/1 r1 1-0 o2", "3/2 r1 0-1 o3", "4/2 r1 1-0 o4", "5/3 r2 0-1 o1",
        "6/3 r2 1-0 o2", "7/4 r2 0-1 o3", "8/4 r2 1-0 o4"}},
      // One opening per circle round, shared by its encounters; the suite of four wraps.
      {FormatKind::RoundRobin,
       AdvancePolicy::Round,
       1,
       {"1/1 r1 0-3 o1", "2/2 r1 2-1 o1", "3/3 r2 0-2 o2", "4/4 r2 1-3 o2", "5/5 r3 0-1 o3",
        "6/6 r3 3-2 o3", "7/7 r4 0-3 o4", "8/8 r4 2-1 o4", "9/9 r5 0-2 o1", "10/10 r5 1-3 o1",
        "11/11 r6 0-1 o2", "12/12 r6 3-2 o2"}},
      {FormatKind::RoundRobin,
       AdvancePolicy::Encounter,
       1,
       {"1/1 r1 0-3 o1", "2/2 r1 2-1 o2", "3/3 r2 0-2 o3", "4/4 r2 1-3 o4", "5/5 r3 0-1 o1",
        "6/6 r3 3-2 o2", "7/7 r4 0-3 o3", "8/8 r4 2-1 o4", "9/9 r5 0-2 o1", "10/10 r5 1-3 o2",
        "11/11 r6 0-1 o3", "12/12 r6 3-2 o4"}},
  };
  for (const auto& c : cases) {
    const TournamentConfig config =
        with_file_openings({.format = c.format, .rounds = 2, .games = c.games}, c.policy);
    // A match is between two participants. Four give a round robin a circle of three rounds, so
    // rounds 2 yields the twelve games over r1 to r6.
    Scheduler scheduler = make_scheduler(config, c.format == FormatKind::Match ? 2 : 4);
    EXPECT_EQ(job_lines(next_batch_of(scheduler)), c.expected) << spelling(c.policy);
  }
}

TEST(SchedulerWholeSchedule, GoldenBatches) {
  // The cases cover the edges: one participant gives an empty schedule, an odd field leaves one
  // out each round (three games for three), seeds 0 counts as one seed and rounds 0 as one round.
  // With two seeds, seeds 0 and 1 each play 2, 3 and 4 but not each other. A pyramid brings in
  // each newcomer against all before it, so 0-3, 1-3 and 2-3 come last.
  const struct {
    const char* name;
    TournamentConfig config;
    size_t participants;
    Lines expected;
  } cases[] = {
      {"match of two rounds",
       {.format = FormatKind::Match, .rounds = 2},
       2,
       {"1/1 r1 0-1", "2/1 r1 1-0", "3/2 r2 0-1", "4/2 r2 1-0"}},
      {"round robin of four",
       {.format = FormatKind::RoundRobin, .games = 1},
       4,
       {"1/1 r1 0-3", "2/2 r1 2-1", "3/3 r2 0-2", "4/4 r2 1-3", "5/5 r3 0-1", "6/6 r3 3-2"}},
      {"round robin of three: one sits out each round",
       {.format = FormatKind::RoundRobin, .games = 1},
       3,
       {"1/1 r1 2-1", "2/2 r2 0-2", "3/3 r3 0-1"}},
      {"cycles repeat the pairings with the same colours",
       {.format = FormatKind::RoundRobin, .rounds = 2, .games = 1},
       3,
       {"1/1 r1 2-1", "2/2 r2 0-2", "3/3 r3 0-1", "4/4 r4 2-1", "5/5 r5 0-2", "6/6 r6 0-1"}},
      {"the second leg exchanges colours",
       {.format = FormatKind::DoubleRoundRobin, .games = 1},
       3,
       {"1/1 r1 2-1", "2/2 r2 0-2", "3/3 r3 0-1", "4/4 r4 1-2", "5/5 r5 2-0", "6/6 r6 1-0"}},
      {"round robin of one", {.format = FormatKind::RoundRobin}, 1, {}},
      {"gauntlet with two seeds of five",
       {.format = FormatKind::Gauntlet, .games = 1, .seeds = 2},
       5,
       {"1/1 r1 0-2", "2/2 r1 0-3", "3/3 r1 0-4", "4/4 r1 1-2", "5/5 r1 1-3", "6/6 r1 1-4"}},
      {"gauntlet with seeds 0 counts one seed",
       {.format = FormatKind::Gauntlet, .games = 1, .seeds = 0},
       3,
       {"1/1 r1 0-1", "2/2 r1 0-2"}},
      {"pyramid of four",
       {.format = FormatKind::Pyramid, .games = 1},
       4,
       {"1/1 r1 0-1", "2/2 r1 0-2", "3/3 r1 1-2", "4/4 r1 0-3", "5/5 r1 1-3", "6/6 r1 2-3"}},
      {"pyramid with rounds 0 plays one round",
       {.format = FormatKind::Pyramid, .rounds = 0, .games = 1},
       3,
       {"1/1 r1 0-1", "2/2 r1 0-2", "3/3 r1 1-2"}},
  };
  for (const auto& c : cases) {
    Scheduler scheduler = make_scheduler(c.config, c.participants);
    EXPECT_EQ(job_lines(next_batch_of(scheduler)), c.expected) << c.name;
    // Two further calls both succeed without a batch, so the end of the schedule stays the end
    // when asked again instead of failing or starting over.
    for (int call = 0; call < 2; ++call) {
      auto after = scheduler.next_batch({});
      ASSERT_TRUE(after.has_value()) << c.name;
      EXPECT_FALSE(after->has_value()) << c.name << ": the schedule ended with its first batch";
    }
  }
}

TEST(SchedulerWholeSchedule, GameCountsAndNumbering) {
  const struct {
    TournamentConfig config;
    size_t participants;
    // Worked counts: 3 rounds of 4 games is 12. Five players give 10 pairings, times 2 games and 2
    // cycles is 40. Four players give 6 pairings, times 2 legs and 3 games is 36. Two seeds
    // against 4 others give 8, times 2 games and 3 rounds is 48. Five in a pyramid give 10, times
    // 2 rounds is 20.
    size_t games;
  } cases[] = {
      {{.format = FormatKind::Match, .rounds = 3, .games = 4}, 2, 12},
      {{.format = FormatKind::RoundRobin, .rounds = 2, .games = 2}, 5, 40},
      {{.format = FormatKind::DoubleRoundRobin, .games = 3}, 4, 36},
      {{.format = FormatKind::Gauntlet, .rounds = 3, .games = 2, .seeds = 2}, 6, 48},
      {{.format = FormatKind::Pyramid, .rounds = 2, .games = 1}, 5, 20},
  };
  for (const auto& c : cases) {
    Scheduler scheduler = make_scheduler(c.config, c.participants);
    const Batch batch = next_batch_of(scheduler);
    ASSERT_EQ(batch.size(), c.games) << spelling(c.config.format);
    // Starting from 0, each job's pair may equal the last one or be one higher, so pair numbers
    // never skip or run back while game numbers count 1, 2, 3 without gaps.
    uint64_t pair = 0;
    for (size_t i = 0; i < batch.size(); ++i) {
      EXPECT_EQ(batch[i].game, i + 1);
      EXPECT_TRUE(batch[i].pair == pair || batch[i].pair == pair + 1) << batch[i].game;
      pair = batch[i].pair;
      EXPECT_EQ(batch[i].kind, JobKind::Regular);
    }
  }
}

// Ten games are all 10 pairings of five. With two games per round four play, and five rounds with
// five distinct sitters mean each sits out exactly once.
TEST(SchedulerWholeSchedule, RoundRobinOfFiveSeatsEveryoneOutOnce) {
  Scheduler scheduler = make_scheduler({.format = FormatKind::RoundRobin, .games = 1}, 5);
  const Batch batch = next_batch_of(scheduler);
  ASSERT_EQ(batch.size(), 10u);
  std::set<uint64_t> sitting_out;
  std::set<ParticipantPair> met;
  for (uint32_t round = 1; round <= 5; ++round) {
    std::set<uint64_t> playing;
    for (const GameJob& job : batch) {
      if (job.round != round) continue;
      // Inserts both participants of the game, so a round that seats anyone twice shows fewer than
      // four.
      playing.insert({job.white, job.black});
      met.insert(std::minmax(job.white, job.black));
    }
    ASSERT_EQ(playing.size(), 4u) << "round " << round;
    for (uint64_t p = 0; p < 5; ++p) {
      if (!playing.contains(p)) sitting_out.insert(p);
    }
  }
  EXPECT_EQ(sitting_out.size(), 5u);
  EXPECT_EQ(met.size(), 10u);
}

// Every batch up to the end of the schedule, joined.
Batch every_batch_of(Scheduler& scheduler) {
  // Stops at the end of the schedule or at an error, returning what was gathered so far. gtest
  // builds the streamed message only when the check fails, so error() is read only when there is
  // an error.
  Batch all;
  for (;;) {
    auto batch = scheduler.next_batch({});
    EXPECT_TRUE(batch.has_value()) << batch.error().display();
    if (!batch || !*batch) return all;
    // Moves each batch's jobs onto the end in order, so the joined batch keeps game order.
    std::ranges::move(**batch, std::back_inserter(all));
  }
}

TEST(SchedulerWholeSchedule, SprtMatchIsOneEncounterOfWholePairs) {
  // The budget is rounded up to whole pairs: 999 becomes 1000 and 1000 stays 1000. With no
  // maximum, the schedule holds 20000 games. Rounds 5 is set, yet the lines expect every game in
  // round 1.
  const struct {
    std::optional<uint64_t> max_games;
    size_t games;
  } cases[] = {{999, 1000}, {1000, 1000}, {std::nullopt, 20000}};
  for (const auto& c : cases) {
    Scheduler scheduler = make_scheduler(
        {.format = FormatKind::Match, .rounds = 5, .sprt = SprtConfig{.max_games = c.max_games}},
        2);
    const Batch batch = every_batch_of(scheduler);
    ASSERT_EQ(batch.size(), c.games);
    // The last game is the second of its pair, so its pair number is half the game count and its
    // colours are swapped to 1-0.
    EXPECT_EQ(testing::job_line(batch.back()), fmt::format("{}/{} r1 1-0", c.games, c.games / 2));
    EXPECT_EQ(scheduler.games(), 2u) << "the configured games per encounter stay";
  }
}

// What the run reckons of the engines in play at once rests on which participants the format
// pairs: exactly the pairs the whole schedule plays.
TEST(SchedulerWholeSchedule, TheFormatsMeetingsAreThePairsItPlays) {
  // The cases include both gauntlet seed counts and a gauntlet under the Fastchess pairing rule,
  // the case named for seeds that meet.
  const struct {
    const char* name;
    TournamentConfig config;
  } cases[] = {
      {"round robin", {.format = FormatKind::RoundRobin, .games = 1}},
      {"pyramid", {.format = FormatKind::Pyramid, .games = 1}},
      {"gauntlet of two seeds", {.format = FormatKind::Gauntlet, .games = 1, .seeds = 2}},
      {"gauntlet with seeds 0", {.format = FormatKind::Gauntlet, .games = 1, .seeds = 0}},
      {"gauntlet whose seeds meet",
       {.format = FormatKind::Gauntlet,
        .games = 1,
        .pairing_rule = PairingRule::Fastchess,
        .seeds = 2}},
  };
  constexpr uint64_t kParticipants = 5;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scheduler scheduler = make_scheduler(c.config, kParticipants);
    std::set<ParticipantPair> played;
    for (const GameJob& job : every_batch_of(scheduler)) {
      // minmax orders each pair low first, so the played set and the may_meet set, built only for
      // a < b, compare pair for pair regardless of colours.
      played.insert(std::minmax(job.white, job.black));
    }
    std::set<ParticipantPair> meeting;
    const Meetings meetings = format_meetings(c.config);
    for (uint64_t a = 0; a < kParticipants; ++a) {
      for (uint64_t b = a + 1; b < kParticipants; ++b) {
        if (meetings.may_meet(a, b)) meeting.insert({a, b});
      }
    }
    // Equality fails both ways: a pairing played that may_meet denies, or one allowed that is
    // never played.
    EXPECT_EQ(played, meeting);
  }
}

// Three seeds out of three participants leave no one to play against, and the first request fails
// with a config error rather than returning an empty schedule.
TEST(SchedulerWholeSchedule, GauntletWithoutPoolFails) {
  Scheduler scheduler = make_scheduler({.format = FormatKind::Gauntlet, .seeds = 3}, 3);
  auto batch = scheduler.next_batch({});
  ASSERT_FALSE(batch.has_value());
  EXPECT_EQ(batch.error(), CoreError::config("gauntlet needs pool engines"));
}

// Three players at two games each give six games. The list suite holds two openings, and its Stop
// policy turns running out into an error for the whole request, so no batch is returned.
TEST(SchedulerWholeSchedule, ExhaustedSuiteUnderStopFailsTheBatch) {
  TournamentConfig config =
      with_file_openings({.format = FormatKind::RoundRobin, .games = 2}, AdvancePolicy::Default);
  SchedulerServices services{.openings = testing::list_suite_services(2, ExhaustionPolicy::Stop)};
  Scheduler scheduler = make_scheduler(config, 3, std::move(services));
  auto batch = scheduler.next_batch({});
  ASSERT_FALSE(batch.has_value());
  EXPECT_EQ(batch.error(), CoreError::opening("opening suite exhausted (policy: stop)"));
}

}  // namespace
}  // namespace vantorelle

namespace vantorelle {
namespace {

// A long match comes in bounded batches that, joined, are the schedule of one whole batch: games
// numbered in order, pairs of two with colours swapped, rounds in order.
TEST(SchedulerMatchChunks, BoundedBatchesKeepTheGamesAndTheirOrder) {
  // The three budgets are 3 rounds of 1500 (4500), 2 rounds of the odd 2049 (4098), and an SPRT
  // maximum of 4999 rounded up to 5000 whole-pair games.
  const struct {
    const char* name;
    TournamentConfig config;
    std::uint64_t games;
  } cases[] = {
      {"rounds across batches", {.format = FormatKind::Match, .rounds = 3, .games = 1500}, 4500},
      {"odd games per round", {.format = FormatKind::Match, .rounds = 2, .games = 2049}, 4098},
      {"sprt budget", {.format = FormatKind::Match, .sprt = SprtConfig{.max_games = 4999}}, 5000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scheduler scheduler = make_scheduler(c.config, 2);
    std::uint64_t game = 0;
    std::uint32_t round = 1;
    std::uint64_t in_round = 0;
    for (;;) {
      auto batch = scheduler.next_batch({});
      ASSERT_TRUE(batch.has_value()) << batch.error().display();
      if (!*batch) break;
      // No batch may exceed kMaxBatchGames, the bound that splits a long match into chunks.
      EXPECT_LE((*batch)->size(), kMaxBatchGames);
      for (const GameJob& job : **batch) {
        // An SPRT budget plays as one round, so its round never rolls over. Otherwise a round
        // holds the configured games per encounter.
        const std::uint64_t per_round = c.config.sprt ? c.games : c.config.games;
        // The round advances only when a job arrives after a full round, and the counters live
        // outside the batch loop, so the count carries across batch boundaries.
        if (in_round == per_round) {
          ++round;
          in_round = 0;
        }
        EXPECT_EQ(job.game, ++game);
        EXPECT_EQ(job.round, round);
        // Pairs restart with every round (an odd round leaves a pair of one game).
        const bool second_of_pair = in_round % 2 == 1;
        EXPECT_EQ(job.white, second_of_pair ? 1u : 0u) << job.game;
        ++in_round;
      }
    }
    EXPECT_EQ(game, c.games);
  }
}

// The first batch of a budget of billions of games is built without the rest of them.
TEST(SchedulerMatchChunks, HugeBudgetStartsWithOneChunk) {
  // One budget is a plain game count, the other an SPRT maximum; both far exceed what a single
  // bounded batch holds.
  const TournamentConfig configs[] = {
      {.format = FormatKind::Match, .games = 4000000000u},
      {.format = FormatKind::Match, .sprt = SprtConfig{.max_games = 4294967294u}},
  };
  for (const TournamentConfig& config : configs) {
    Scheduler scheduler = make_scheduler(config, 2);
    const Batch first = next_batch_of(scheduler);
    // The first batch is exactly one full chunk, and its last job closes a pair (pair
    // kMaxBatchGames/2, colours 1-0), so this chunk ends on a whole pair.
    ASSERT_EQ(first.size(), kMaxBatchGames);
    EXPECT_EQ(testing::job_line(first.back()),
              fmt::format("{}/{} r1 1-0", kMaxBatchGames, kMaxBatchGames / 2));
    // The next call resumes numbering at kMaxBatchGames + 1, so chunks continue the schedule
    // instead of restarting it.
    EXPECT_EQ(next_batch_of(scheduler).front().game, kMaxBatchGames + 1);
  }
}

}  // namespace
}  // namespace vantorelle
