// The schedule keys that ask for another tournament program's rules: colours carried across
// encounters, the cutechess-cli circle, an opening cycle shorter than the suite, rounds counted in
// blocks of games, and generated start positions taken game by game.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "scheduler_support.hpp"

namespace vantorelle {
namespace {

using testing::job_lines;
using testing::make_scheduler;
using testing::next_batch_of;

using Lines = std::vector<std::string>;

std::vector<std::uint64_t> whites(const Batch& batch) {
  std::vector<std::uint64_t> list;
  for (const GameJob& job : batch) list.push_back(job.white);
  return list;
}

// Game k of the tournament gives the encounter's first participant White when k is odd, over every
// encounter; `noswap` keeps the first White, `reverse` turns it.
TEST(PeerColourRules, GameParityRunsOverTheWholeTournament) {
  const struct {
    const char* name;
    TournamentConfig config;
    std::size_t participants;
    std::vector<std::uint64_t> whites;
  } cases[] = {
      {"match of one game a round",
       {.format = FormatKind::Match, .rounds = 5, .games = 1},
       2,
       {0, 1, 0, 1, 0}},
      {"odd games carry the parity into the next round",
       {.format = FormatKind::Match, .rounds = 2, .games = 3},
       2,
       {0, 1, 0, 1, 0, 1}},
      {"noswap",
       {.format = FormatKind::Match, .rounds = 3, .games = 1, .noswap = true},
       2,
       {0, 0, 0}},
      {"reverse",
       {.format = FormatKind::Match, .rounds = 3, .games = 1, .reverse = true},
       2,
       {1, 0, 1}},
      {"gauntlet", {.format = FormatKind::Gauntlet, .rounds = 2, .games = 1}, 3, {0, 2, 0, 2}},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    c.config.color_rule = ColorRule::GameParity;
    Scheduler scheduler = make_scheduler(c.config, c.participants);
    EXPECT_EQ(whites(next_batch_of(scheduler)), c.whites);
  }
}

// The round robin under game parity seats the earlier participant first at every table.
TEST(PeerColourRules, GameParityRoundRobinSeatsTheEarlierParticipantFirst) {
  TournamentConfig config{.format = FormatKind::RoundRobin, .games = 2};
  config.color_rule = ColorRule::GameParity;
  Scheduler scheduler = make_scheduler(config, 4);
  EXPECT_EQ(job_lines(next_batch_of(scheduler)),
            (Lines{"1/1 r1 0-3", "2/1 r1 3-0", "3/2 r1 1-2", "4/2 r1 2-1", "5/3 r2 0-2",
                   "6/3 r2 2-0", "7/4 r2 1-3", "8/4 r2 3-1", "9/5 r3 0-1", "10/5 r3 1-0",
                   "11/6 r3 2-3", "12/6 r3 3-2"}));
}

// The round robin as cutechess-cli lays it out: engines in order, padded to an even count with a
// bye; round one pairs top[i] with bottom[i], top = 0..k-1 and bottom = the rest from the last down
// to k; between rounds the first of bottom moves to position 1 of top and the last of top to the
// end of bottom. Each two engines keep one colour state, the top engine White in their first game,
// swapped after every game between them.
std::vector<std::tuple<std::uint32_t, std::uint64_t, std::uint64_t>> cutechess_circle(
    std::size_t n, std::uint32_t cycles, std::uint32_t games) {
  const std::size_t slots = n + n % 2;
  const std::size_t k = slots / 2;
  std::map<ParticipantPair, std::uint64_t> next_white;
  std::vector<std::tuple<std::uint32_t, std::uint64_t, std::uint64_t>> played;
  std::uint32_t round = 0;
  for (std::uint32_t cycle = 0; cycle < cycles; ++cycle) {
    std::vector<std::uint64_t> top;
    std::vector<std::uint64_t> bottom;
    for (std::size_t i = 0; i < k; ++i) top.push_back(i);
    for (std::size_t i = slots; i-- > k;) bottom.push_back(i);
    for (std::size_t r = 0; r + 1 < slots; ++r) {
      ++round;
      for (std::size_t i = 0; i < k; ++i) {
        if (top[i] == n || bottom[i] == n) continue;
        auto [entry, fresh] = next_white.try_emplace(std::minmax(top[i], bottom[i]), top[i]);
        for (std::uint32_t g = 0; g < games; ++g) {
          const std::uint64_t white = entry->second;
          const std::uint64_t black = white == top[i] ? bottom[i] : top[i];
          played.emplace_back(round, white, black);
          entry->second = black;
        }
      }
      top.insert(top.begin() + 1, bottom.front());
      bottom.erase(bottom.begin());
      bottom.push_back(top.back());
      top.pop_back();
    }
  }
  return played;
}

TEST(PeerColourRules, PairAlternationFollowsTheCutechessCircle) {
  for (std::size_t n = 2; n <= 7; ++n) {
    for (std::uint32_t games : {1U, 2U, 3U}) {
      SCOPED_TRACE(fmt::format("{} engines, {} games", n, games));
      TournamentConfig config{.format = FormatKind::RoundRobin, .rounds = 3, .games = games};
      config.color_rule = ColorRule::PairAlternation;
      Scheduler scheduler = make_scheduler(config, n);
      std::vector<std::tuple<std::uint32_t, std::uint64_t, std::uint64_t>> played;
      for (const GameJob& job : next_batch_of(scheduler)) {
        played.emplace_back(job.round, job.white, job.black);
      }
      EXPECT_EQ(played, cutechess_circle(n, 3, games));
    }
  }
}

// Three engines, one game per encounter, four cycles: the first engine is White in half its games,
// not in all of them; noswap keeps each pair's first colours, and reverse turns them.
TEST(PeerColourRules, PairAlternationCarriesEachPairsColoursAcrossRounds) {
  TournamentConfig config{.format = FormatKind::RoundRobin, .rounds = 4, .games = 1};
  config.color_rule = ColorRule::PairAlternation;
  Scheduler alternating = make_scheduler(config, 3);
  const Batch batch = next_batch_of(alternating);
  EXPECT_EQ(std::ranges::count(whites(batch), 0U), 4);
  EXPECT_EQ(
      job_lines(Batch(batch.begin(), batch.begin() + 6)),
      (Lines{"1/1 r1 1-2", "2/2 r2 0-2", "3/3 r3 0-1", "4/4 r4 2-1", "5/5 r5 2-0", "6/6 r6 1-0"}));
  config.noswap = true;
  Scheduler kept = make_scheduler(config, 3);
  EXPECT_EQ(std::ranges::count(whites(next_batch_of(kept)), 0U), 8);
  config.reverse = true;
  Scheduler reversed = make_scheduler(config, 3);
  EXPECT_EQ(std::ranges::count(whites(next_batch_of(reversed)), 0U), 0);
}

// Each pair keeps one colour state over the rounds of a gauntlet too: odd encounters hand the
// next one the other colour.
TEST(PeerColourRules, PairAlternationHoldsInEveryFormat) {
  TournamentConfig config{.format = FormatKind::Gauntlet, .rounds = 3, .games = 3};
  config.color_rule = ColorRule::PairAlternation;
  Scheduler scheduler = make_scheduler(config, 2);
  EXPECT_EQ(whites(next_batch_of(scheduler)),
            (std::vector<std::uint64_t>{0, 1, 0, 1, 0, 1, 0, 1, 0}));
}

// With a cycle shorter than the suite each encounter takes the next of the suite's first openings,
// from the first again after the last; a longer cycle is the suite's own order.
TEST(PeerOpeningRules, AnOpeningCycleRepeatsTheSuitesFirstOpenings) {
  TournamentConfig config{.format = FormatKind::RoundRobin, .rounds = 2, .games = 2};
  config.openings = OpeningsConfig{.file = "book.epd", .policy = AdvancePolicy::Encounter};
  config.opening_cycle = 2;
  Scheduler scheduler = make_scheduler(config, 3);
  std::vector<std::string> labels;
  for (const GameJob& job : next_batch_of(scheduler)) {
    labels.push_back(job.opening->label);
    EXPECT_EQ(job.wrapped_suite, 0U) << job.game;
  }
  EXPECT_EQ(labels,
            (Lines{"o1", "o1", "o2", "o2", "o1", "o1", "o2", "o2", "o1", "o1", "o2", "o2"}));
  config.opening_cycle = 9;
  Scheduler long_cycle = make_scheduler(config, 3);
  const Batch batch = next_batch_of(long_cycle);
  EXPECT_EQ(batch[8].opening->label, "o1");
  EXPECT_EQ(batch[8].wrapped_suite, 4U) << "the suite of four wrapped";
}

TEST(PeerRoundRules, RoundsCountedInBlocksOfGames) {
  TournamentConfig config{.format = FormatKind::RoundRobin, .rounds = 1, .games = 2};
  config.round_games = 2;
  Scheduler scheduler = make_scheduler(config, 3);
  std::vector<std::uint32_t> rounds;
  for (const GameJob& job : next_batch_of(scheduler)) rounds.push_back(job.round);
  EXPECT_EQ(rounds, (std::vector<std::uint32_t>{1, 1, 2, 2, 3, 3}));
  // A match holding all its games in one round numbers them by the rounds they came from.
  TournamentConfig folded{.format = FormatKind::Match, .games = 6};
  folded.round_games = 3;
  Scheduler match = make_scheduler(folded, 2);
  rounds.clear();
  for (const GameJob& job : next_batch_of(match)) rounds.push_back(job.round);
  EXPECT_EQ(rounds, (std::vector<std::uint32_t>{1, 1, 1, 2, 2, 2}));
}

// Openings taken one per round follow the rounds the games are numbered by: a match holding its
// rounds in one encounter takes one for each block, the games of a pair share it, and a block of
// odd length starts its opening inside a pair. Without blocks each round of the format has one.
TEST(PeerOpeningRules, RoundPolicyTakesAnOpeningForEachBlock) {
  const auto labels_of = [](TournamentConfig config, std::size_t participants) {
    config.openings = OpeningsConfig{.file = "book.epd", .policy = AdvancePolicy::Round};
    Scheduler scheduler = make_scheduler(config, participants);
    Lines labels;
    for (const GameJob& job : next_batch_of(scheduler)) {
      labels.push_back(fmt::format("r{} p{} {}", job.round, job.pair, job.opening->label));
    }
    return labels;
  };
  const auto blocks = [](std::uint32_t games, std::uint32_t block) {
    TournamentConfig config{.format = FormatKind::Match, .games = games};
    config.round_games = block;
    return config;
  };
  EXPECT_EQ(labels_of(blocks(6, 2), 2),
            (Lines{"r1 p1 o1", "r1 p1 o1", "r2 p2 o2", "r2 p2 o2", "r3 p3 o3", "r3 p3 o3"}));
  TournamentConfig single = blocks(4, 1);
  single.repeat = false;
  EXPECT_EQ(labels_of(single, 2), (Lines{"r1 p1 o1", "r2 p2 o2", "r3 p3 o3", "r4 p4 o4"}));
  EXPECT_EQ(labels_of(blocks(6, 3), 2),
            (Lines{"r1 p1 o1", "r1 p1 o1", "r1 p2 o1", "r2 p2 o2", "r2 p3 o2", "r2 p3 o2"}));
  // A match of three rounds, and a round robin's circle rounds, as the format numbers them.
  EXPECT_EQ(labels_of({.format = FormatKind::Match, .rounds = 3, .games = 2}, 2),
            (Lines{"r1 p1 o1", "r1 p1 o1", "r2 p2 o2", "r2 p2 o2", "r3 p3 o3", "r3 p3 o3"}));
  EXPECT_EQ(labels_of({.format = FormatKind::RoundRobin, .games = 1}, 4),
            (Lines{"r1 p1 o1", "r1 p2 o1", "r2 p3 o2", "r2 p4 o2", "r3 p5 o3", "r3 p6 o3"}));
}

// Generated Chess960 start positions are taken as an opening file's openings would be.
TEST(PeerOpeningRules, VariantPolicyGivesEveryGameItsOwnStartPosition) {
  TournamentConfig config{.format = FormatKind::Match, .games = 4};
  config.variant = VariantKind::Chess960;
  Scheduler shared = make_scheduler(config, 2);
  const Batch pairs = next_batch_of(shared);
  EXPECT_EQ(pairs[0].opening->setup_fen, pairs[1].opening->setup_fen);
  config.variant_policy = AdvancePolicy::Game;
  Scheduler own = make_scheduler(config, 2);
  const Batch games = next_batch_of(own);
  std::set<std::string> fens;
  for (const GameJob& job : games) fens.insert(job.opening->setup_fen.value_or(""));
  EXPECT_EQ(fens.size(), 4U);
  EXPECT_EQ(games[0].opening->setup_fen, pairs[0].opening->setup_fen) << "the same seeded order";
  EXPECT_EQ(games[1].pair, 1U) << "the games still go in pairs";
}

}  // namespace
}  // namespace vantorelle
