// The games a translated line schedules: colours across rounds, openings of round robins and
// gauntlets, Chess960 start positions and round numbers as the foreign program gives them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../../core/scheduler/scheduler_support.hpp"
#include "foreign/translate.hpp"

namespace vantorelle {
namespace {

constexpr auto kCute = CompatDialect::Cutechess;
constexpr auto kFast = CompatDialect::Fastchess;

std::vector<std::string> engines_then(std::size_t count, std::vector<std::string> rest) {
  std::vector<std::string> args;
  for (std::size_t i = 0; i < count; ++i) {
    args.insert(args.end(), {"-engine", fmt::format("cmd=e{}", i), fmt::format("name=e{}", i)});
  }
  args.insert(args.end(), {"-each", "tc=10+0.1"});
  args.insert(args.end(), rest.begin(), rest.end());
  return args;
}

// Every game of the translated line, in order; a file book is "o1", "o2", … of eight openings.
Batch schedule_of(CompatDialect dialect, const std::vector<std::string>& args) {
  auto config = translate_compat_args(dialect, args);
  EXPECT_TRUE(config.has_value()) << format_error_report(config.error());
  if (!config) return {};
  const std::size_t engines = config->engine.size();
  Scheduler scheduler =
      testing::make_scheduler(*config, engines, {.openings = testing::list_suite_services(8)}, 5);
  Batch games;
  for (;;) {
    auto batch = scheduler.next_batch({});
    EXPECT_TRUE(batch.has_value());
    if (!batch || !*batch) break;
    games.insert(games.end(), (*batch)->begin(), (*batch)->end());
  }
  return games;
}

std::vector<std::uint64_t> whites(const Batch& games) {
  std::vector<std::uint64_t> list;
  for (const GameJob& job : games) list.push_back(job.white);
  return list;
}

std::size_t white_games_of(const Batch& games, std::uint64_t participant) {
  std::size_t count = 0;
  for (const GameJob& job : games) count += job.white == participant ? 1 : 0;
  return count;
}

TEST(TranslatedSchedule, ColoursAcrossRoundsAreThePeers) {
  // fastchess: odd games of the tournament give the pairing's first engine White.
  EXPECT_EQ(whites(schedule_of(kFast, engines_then(2, {"-games", "1", "-rounds", "5"}))),
            (std::vector<std::uint64_t>{0, 1, 0, 1, 0}));
  EXPECT_EQ(whites(schedule_of(kFast, engines_then(2, {"-games", "1", "-rounds", "3", "-noswap"}))),
            (std::vector<std::uint64_t>{0, 0, 0}));
  EXPECT_EQ(
      whites(schedule_of(kFast, engines_then(2, {"-games", "1", "-rounds", "3", "-reverse"}))),
      (std::vector<std::uint64_t>{1, 0, 1}));
  EXPECT_EQ(whites(schedule_of(kFast, engines_then(3, {"-tournament", "gauntlet", "-games", "1",
                                                       "-rounds", "2"}))),
            (std::vector<std::uint64_t>{0, 2, 0, 2}));
  // cutechess-cli: every two engines alternate over all their games.
  const Batch round_robin = schedule_of(kCute, engines_then(3, {"-games", "1", "-rounds", "4"}));
  ASSERT_EQ(round_robin.size(), 12U);
  EXPECT_EQ(white_games_of(round_robin, 0), 4U) << "the first engine is White in 4 of its 8";
  const Batch gauntlet = schedule_of(
      kCute, engines_then(3, {"-tournament", "gauntlet", "-games", "1", "-rounds", "2"}));
  EXPECT_EQ(whites(gauntlet), (std::vector<std::uint64_t>{0, 0, 1, 2}));
  // With three games an encounter, the next encounter of the same two starts with the other colour.
  const Batch odd = schedule_of(kCute, engines_then(3, {"-games", "3", "-rounds", "2"}));
  ASSERT_EQ(odd.size(), 18U);
  EXPECT_EQ(odd[0].white, 1U);
  EXPECT_EQ(odd[9].white, 2U) << "engines 1 and 2 meet again";
  // A match alternates over all its games, as it always has.
  EXPECT_EQ(whites(schedule_of(kCute, engines_then(2, {"-games", "1", "-rounds", "4"}))),
            (std::vector<std::uint64_t>{0, 1, 0, 1}));
}

TEST(TranslatedSchedule, FastchessBlocksCycleThroughTheFirstRoundsOpenings) {
  const Batch games =
      schedule_of(kFast, engines_then(3, {"-rounds", "2", "-openings", "file=o.epd"}));
  std::vector<std::string> labels;
  for (const GameJob& job : games) labels.push_back(job.opening->label);
  EXPECT_EQ(labels, (std::vector<std::string>{"o1", "o1", "o2", "o2", "o1", "o1", "o2", "o2", "o1",
                                              "o1", "o2", "o2"}));
  const Batch gauntlet = schedule_of(kFast, engines_then(4, {"-tournament", "gauntlet", "-rounds",
                                                             "3", "-openings", "file=o.epd"}));
  std::set<std::string> used;
  for (const GameJob& job : gauntlet) used.insert(job.opening->label);
  EXPECT_EQ(used, (std::set<std::string>{"o1", "o2", "o3"}));
  // A match has one block a round: the book is its own order.
  const Batch match =
      schedule_of(kFast, engines_then(2, {"-rounds", "3", "-openings", "file=o.epd"}));
  EXPECT_EQ(match.back().opening->label, "o3");
}

TEST(TranslatedSchedule, CutechessChess960WithoutBookOrRepeatGivesEveryGameItsPosition) {
  const auto fens = [](const Batch& games) {
    std::set<std::string> set;
    for (const GameJob& job : games) set.insert(job.opening->setup_fen.value_or(""));
    return set.size();
  };
  const std::vector<std::string> line = {"-variant", "fischerandom", "-games", "2", "-rounds", "3"};
  EXPECT_EQ(fens(schedule_of(kCute, engines_then(2, line))), 6U);
  std::vector<std::string> repeated = line;
  repeated.push_back("-repeat");
  EXPECT_EQ(fens(schedule_of(kCute, engines_then(2, repeated))), 3U);
  EXPECT_EQ(fens(schedule_of(kFast, engines_then(2, {"-variant", "fischerandom", "-rounds", "3"}))),
            3U)
      << "fastchess pairs share a position";
}

TEST(TranslatedSchedule, RoundNumbersAreThePeers) {
  const auto rounds = [](const Batch& games) {
    std::vector<std::uint32_t> list;
    for (const GameJob& job : games) list.push_back(job.round);
    return list;
  };
  // cutechess-cli: the round, in a match too.
  EXPECT_EQ(rounds(schedule_of(kCute, engines_then(2, {"-games", "2", "-rounds", "3"}))),
            (std::vector<std::uint32_t>{1, 1, 2, 2, 3, 3}));
  EXPECT_EQ(rounds(schedule_of(kCute, engines_then(3, {"-games", "1", "-rounds", "2"}))),
            (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6}));
  // fastchess: the pairing block.
  EXPECT_EQ(rounds(schedule_of(kFast, engines_then(3, {"-rounds", "1"}))),
            (std::vector<std::uint32_t>{1, 1, 2, 2, 3, 3}));
  EXPECT_EQ(rounds(schedule_of(kFast, engines_then(2, {"-rounds", "2", "-sprt", "elo0=0", "elo1=5",
                                                       "alpha=0.05", "beta=0.05"}))),
            (std::vector<std::uint32_t>{1, 1, 2, 2}));
}

}  // namespace
}  // namespace vantorelle
