// The games a translated line schedules: colours across rounds, openings of round robins and
// gauntlets, Chess960 start positions and round numbers as the foreign program gives them.
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "../../core/scheduler/scheduler_support.hpp"
#include "dialects.hpp"
#include "foreign/translate.hpp"
#include "foreign/translated_check.hpp"
#include "preflight/preflight.hpp"
#include "preflight/preflight_schedule.hpp"

namespace vantorelle {
namespace {

using foreign_test::kCute;
using foreign_test::kFast;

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

// Plays the translated line to its end, each game's White score from `white_score`.
Batch played_schedule(CompatDialect dialect, const std::vector<std::string>& args,
                      const std::function<double(const GameJob&)>& white_score) {
  auto config = translate_compat_args(dialect, args);
  EXPECT_TRUE(config.has_value()) << format_error_report(config.error());
  if (!config) return {};
  Scheduler scheduler = testing::make_scheduler(*config, config->engine.size(),
                                                {.openings = testing::list_suite_services(8)},
                                                config->seed.value_or(5));
  Batch games;
  std::vector<RoundResult> results;
  for (int batches = 0; batches < 1000; ++batches) {
    auto batch = scheduler.next_batch(results);
    EXPECT_TRUE(batch.has_value());
    if (!batch || !*batch) return games;
    results.clear();
    for (const GameJob& job : **batch) {
      games.push_back(job);
      results.push_back({.white = job.white, .black = job.black, .white_score = white_score(job)});
    }
  }
  ADD_FAILURE() << "the schedule does not end";
  return games;
}

// The lower-numbered engine wins every game.
double lower_wins(const GameJob& job) {
  return job.white < job.black ? 1.0 : 0.0;
}

// "r{round} {first}-{second}" of each encounter, the lower-numbered engine first, and the opening
// of its first game when `openings`; an encounter is its run of games between the same two.
std::vector<std::string> encounters_of(const Batch& games, bool openings = false) {
  const auto pair_of = [](const GameJob& job) {
    return std::pair(std::min(job.white, job.black), std::max(job.white, job.black));
  };
  std::vector<std::string> list;
  for (std::size_t i = 0; i < games.size(); ++i) {
    const GameJob& job = games[i];
    const auto [low, high] = pair_of(job);
    if (i > 0 && pair_of(games[i - 1]) == pair_of(job) && games[i - 1].round == job.round) {
      continue;
    }
    std::string line = fmt::format("r{} {}-{}", job.round, low, high);
    if (openings) line += " " + job.opening->label;
    list.push_back(std::move(line));
  }
  return list;
}

std::vector<std::uint32_t> rounds_of(const Batch& games) {
  std::vector<std::uint32_t> list;
  for (const GameJob& job : games) list.push_back(job.round);
  return list;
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

// cutechess-cli's policy=round takes a new opening each round of the line, in a match that holds
// all its rounds in one too, and under -sprt; both games of a round with -repeat share it.
TEST(TranslatedSchedule, CutechessRoundPolicyTakesAnOpeningEachRound) {
  const auto labels = [](CompatDialect dialect, std::size_t engines, std::vector<std::string> rest,
                         bool by_round = true) {
    rest.insert(rest.end(), {"-openings", "file=o.epd", "format=epd", "order=sequential"});
    if (by_round) rest.push_back("policy=round");
    std::vector<std::string> list;
    for (const GameJob& job : schedule_of(dialect, engines_then(engines, rest))) {
      list.push_back(fmt::format("r{} {}", job.round, job.opening->label));
    }
    return list;
  };
  using Lines = std::vector<std::string>;
  EXPECT_EQ(labels(kCute, 2, {"-games", "2", "-rounds", "3", "-repeat"}),
            (Lines{"r1 o1", "r1 o1", "r2 o2", "r2 o2", "r3 o3", "r3 o3"}));
  EXPECT_EQ(labels(kCute, 2, {"-games", "1", "-rounds", "4"}),
            (Lines{"r1 o1", "r2 o2", "r3 o3", "r4 o4"}));
  EXPECT_EQ(labels(kCute, 2,
                   {"-games", "2", "-rounds", "3", "-repeat", "-sprt", "elo0=0", "elo1=5",
                    "alpha=0.05", "beta=0.05"}),
            (Lines{"r1 o1", "r1 o1", "r2 o2", "r2 o2", "r3 o3", "r3 o3"}));
  // fastchess takes one for each block of -games games, which is what it does without a policy.
  const Lines blocks = labels(kFast, 3, {"-rounds", "2"});
  EXPECT_EQ(blocks, labels(kFast, 3, {"-rounds", "2"}, false));
  EXPECT_EQ(blocks.size(), 12U);
  EXPECT_EQ(blocks[2], "r2 o2");
}

// A native specification is warned where `policy = "round"` shares one opening over a whole match
// or splits a pair over two; a translated line plays as its peer does, without a word.
TEST(TranslatedSchedule, RoundPolicyOfALineIsNotWarnedOf) {
  const auto round_warnings = [](CompatDialect dialect, std::vector<std::string> rest) {
    rest.insert(rest.end(), {"-openings", "file=o.epd", "format=epd", "policy=round"});
    auto config = translate_compat_args(dialect, engines_then(2, rest));
    EXPECT_TRUE(config.has_value()) << format_error_report(config.error());
    std::vector<std::string> native;
    std::vector<std::string> said;
    if (!config) return std::pair(native, said);
    for (const PreflightIssue& warning : specification_warnings(*config)) {
      if (!warning.code.starts_with("openings.round_")) continue;
      native.push_back(warning.code);
      if (auto text = translated_preflight_warning(dialect, *config, warning))
        said.push_back(*text);
    }
    return std::pair(native, said);
  };
  const std::vector<std::vector<std::string>> lines = {
      {"-games", "1", "-rounds", "4", "-repeat"},
      {"-games", "3", "-rounds", "2", "-repeat"},
      {"-games", "10"},
      {"-games", "2", "-sprt", "elo0=0", "elo1=5", "alpha=0.05", "beta=0.05"},
  };
  for (const CompatDialect dialect : {kCute, kFast}) {
    for (const std::vector<std::string>& line : lines) {
      EXPECT_TRUE(round_warnings(dialect, line).second.empty())
          << fmt::format("{}", fmt::join(line, " "));
    }
  }
  // What the line becomes would be warned of, written as a specification.
  EXPECT_EQ(round_warnings(kCute, lines[0]).first,
            std::vector<std::string>{"openings.round_splits_pairs"});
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
  const auto rounds = rounds_of;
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

// fastchess walks the pairs in -engine order, each block of -games games taking the next of the
// first -rounds openings; with four engines 0-2 and 1-3 take each other's openings against the
// circle of cutechess-cli.
TEST(TranslatedSchedule, FastchessRoundRobinsPairInEngineOrder) {
  EXPECT_EQ(encounters_of(schedule_of(kFast, engines_then(4, {"-openings", "file=o.epd"})), true),
            (std::vector<std::string>{"r1 0-1 o1", "r2 0-2 o2", "r3 0-3 o1", "r4 1-2 o2",
                                      "r5 1-3 o1", "r6 2-3 o2", "r7 0-1 o1", "r8 0-2 o2",
                                      "r9 0-3 o1", "r10 1-2 o2", "r11 1-3 o1", "r12 2-3 o2"}));
  EXPECT_EQ(encounters_of(schedule_of(kFast, engines_then(3, {"-rounds", "1"}))),
            (std::vector<std::string>{"r1 0-1", "r2 0-2", "r3 1-2"}));
  EXPECT_EQ(encounters_of(schedule_of(kCute, engines_then(3, {}))),
            (std::vector<std::string>{"r1 1-2", "r2 0-2", "r3 0-1"}))
      << "cutechess-cli keeps its circle";
}

// fastchess's seeds play each other too: N × players − N × (N + 1) / 2 pairings; cutechess-cli's
// never meet.
TEST(TranslatedSchedule, FastchessGauntletSeedsMeetEachOther) {
  const std::vector<std::string> line = {"-tournament", "gauntlet", "-seeds", "2"};
  const Batch fast = schedule_of(kFast, engines_then(4, line));
  EXPECT_EQ(fast.size(), 20U);
  EXPECT_EQ(encounters_of(fast),
            (std::vector<std::string>{"r1 0-1", "r2 0-2", "r3 0-3", "r4 1-2", "r5 1-3", "r6 0-1",
                                      "r7 0-2", "r8 0-3", "r9 1-2", "r10 1-3"}));
  auto config = translate_compat_args(kFast, engines_then(4, line));
  ASSERT_TRUE(config.has_value());
  EXPECT_EQ(planned_games_by_formula(*config, 4), 20U) << "the plan counts the seeds' games";
  EXPECT_EQ(encounters_of(schedule_of(kCute, engines_then(4, line))),
            (std::vector<std::string>{"r1 0-2", "r1 0-3", "r1 1-2", "r1 1-3"}));
}

// cutechess-cli's pyramid: each engine in turn meets every earlier one, White in their first game,
// and the encounters of the engine that joins make one round, counted on into the next cycle.
TEST(TranslatedSchedule, CutechessPyramidRoundsAndColours) {
  const Batch four = schedule_of(kCute, engines_then(4, {"-tournament", "pyramid", "-games", "2"}));
  EXPECT_EQ(rounds_of(four), (std::vector<std::uint32_t>{1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3}));
  EXPECT_EQ(whites(four), (std::vector<std::uint64_t>{1, 0, 2, 0, 2, 1, 3, 0, 3, 1, 3, 2}));
  const Batch twice =
      schedule_of(kCute, engines_then(3, {"-tournament", "pyramid", "-rounds", "2"}));
  EXPECT_EQ(rounds_of(twice), (std::vector<std::uint32_t>{1, 2, 2, 3, 4, 4}));
  EXPECT_EQ(whites(twice), (std::vector<std::uint64_t>{1, 2, 2, 0, 0, 1}))
      << "each two engines' colours alternate into the next cycle";
}

// The bracket has the seeds in their order and slots 2k and 2k + 1 meet: four engines pair 1-3
// and 2-4, and the winners meet in the final. Bye b takes the slot beside seed b, and whoever sat
// there moves to the bye's own slot: seven engines pair 3-7, 2-6 and 4-5.
TEST(TranslatedSchedule, CutechessKnockoutBracket) {
  const std::vector<std::string> knockout = {"-tournament", "knockout"};
  auto seeded = [&](std::size_t engines) {
    std::vector<std::string> line = knockout;
    line.insert(line.end(), {"-seeds", std::to_string(engines)});
    return encounters_of(played_schedule(kCute, engines_then(engines, line), lower_wins));
  };
  EXPECT_EQ(seeded(4), (std::vector<std::string>{"r1 0-2", "r1 1-3", "r2 0-1"}));
  EXPECT_EQ(seeded(3), (std::vector<std::string>{"r1 1-2", "r2 0-1"}));
  EXPECT_EQ(seeded(5), (std::vector<std::string>{"r1 3-4", "r2 0-2", "r2 1-3", "r3 0-1"}));
  EXPECT_EQ(seeded(6),
            (std::vector<std::string>{"r1 2-4", "r1 3-5", "r2 0-2", "r2 1-3", "r3 0-1"}));
  EXPECT_EQ(seeded(7),
            (std::vector<std::string>{"r1 2-6", "r1 1-5", "r1 3-4", "r2 0-2", "r2 1-3", "r3 0-1"}));
  EXPECT_EQ(seeded(8), (std::vector<std::string>{"r1 0-4", "r1 2-6", "r1 1-5", "r1 3-7", "r2 0-2",
                                                 "r2 1-3", "r3 0-1"}));
  // Unseeded engines are placed by -srand: the same number, the same bracket.
  std::set<std::vector<std::string>> brackets;
  for (int srand = 1; srand <= 8; ++srand) {
    std::vector<std::string> line = knockout;
    line.insert(line.end(), {"-seeds", "1", "-srand", std::to_string(srand)});
    const auto first = encounters_of(played_schedule(kCute, engines_then(4, line), lower_wins));
    EXPECT_EQ(first.front().substr(0, 5), "r1 0-") << "the seed sits at the first slot";
    EXPECT_EQ(first, encounters_of(played_schedule(kCute, engines_then(4, line), lower_wins)));
    brackets.insert(first);
  }
  EXPECT_GT(brackets.size(), 1U);
}

// Engine 0 scores as listed, game by game, and wins every game after the list.
std::function<double(const GameJob&)> engine0_scores(std::vector<double> scores) {
  return [scores = std::move(scores)](const GameJob& job) {
    const double first = job.game <= scores.size() ? scores[job.game - 1] : 1.0;
    return job.white == 0 ? first : 1.0 - first;
  };
}

// In half-points: an encounter of g games ends once its leader has more than g and leads, by any
// margin for an odd g; for an even g by 3, or by 1 or 2 after an even number of games.
TEST(TranslatedSchedule, CutechessKnockoutEncountersGoOnUntilDecided) {
  const auto games_of = [](std::string games, std::vector<double> scores) {
    const std::vector<std::string> line = {"-tournament", "knockout", "-seeds",
                                           "2",           "-games",   games};
    return played_schedule(kCute, engines_then(2, line), engine0_scores(std::move(scores))).size();
  };
  EXPECT_EQ(games_of("1", {1}), 1U);
  EXPECT_EQ(games_of("1", {0.5, 0.5, 0}), 3U) << "two draws, then a win";
  EXPECT_EQ(games_of("3", {1, 1}), 2U) << "two wins of three decide";
  EXPECT_EQ(games_of("3", {1, 0.5, 0}), 4U) << "level after three, then one game";
  EXPECT_EQ(games_of("2", {1, 0.5}), 2U) << "1.5-0.5 of two decides";
  EXPECT_EQ(games_of("2", {0.5, 0.5, 1, 0.5}), 4U)
      << "a lead after an odd number of games does not decide, 2.5-1.5 after four does";
  EXPECT_EQ(games_of("2", {1, 0, 1, 0, 1, 1}), 6U) << "extended two games at a time";
  EXPECT_EQ(games_of("2", {1, 1}), 2U);
  EXPECT_EQ(games_of("4", {1, 0.5, 0.5, 0.5}), 4U) << "2.5-1.5 of four decides";
  EXPECT_EQ(games_of("4", {1, 1, 1}), 3U) << "3-0 of four decides";
  EXPECT_EQ(games_of("4", {1, 1, 0.5, 0}), 3U) << "2.5-0.5 of four decides";
  // A game handed out after the rest of its pair replays the pair's opening with colours swapped.
  const Batch paired =
      played_schedule(kCute,
                      engines_then(2, {"-tournament", "knockout", "-seeds", "2", "-games", "4",
                                       "-repeat", "-openings", "file=o.epd"}),
                      engine0_scores({1, 1, 0, 1}));
  ASSERT_EQ(paired.size(), 4U);
  EXPECT_EQ(paired[3].opening->label, paired[2].opening->label);
  EXPECT_EQ(paired[3].white, paired[2].black);
  // Engines that never separate: 20 games beyond -games, then the engine of the upper slot.
  const Batch level = played_schedule(
      kCute, engines_then(4, {"-tournament", "knockout", "-seeds", "4"}), [](const GameJob& job) {
        return job.white + job.black == 2 || job.white + job.black == 1 ? 0.5 : lower_wins(job);
      });
  EXPECT_EQ(level.size(), 21U + 1U + 21U);
  EXPECT_EQ(encounters_of(level), (std::vector<std::string>{"r1 0-2", "r1 1-3", "r2 0-1"}));
}

// At concurrency 1 each encounter is played to its end, extensions included, before the next
// begins, so the encounters take the book's openings in that order; at a higher concurrency the
// encounters of a round are played side by side.
TEST(TranslatedSchedule, CutechessKnockoutPlaysOneEncounterAtATime) {
  const auto played = [](std::vector<std::string> more) {
    std::vector<std::string> line = {"-tournament", "knockout", "-seeds",    "4",         "-games",
                                     "2",           "-repeat",  "-openings", "file=o.epd"};
    line.insert(line.end(), more.begin(), more.end());
    int level_games = 2;  // engines 0 and 2 draw their first two games
    return played_schedule(kCute, engines_then(4, line), [&](const GameJob& job) {
      if (job.white + job.black == 2 && level_games > 0) {
        --level_games;
        return 0.5;
      }
      return lower_wins(job);
    });
  };
  const Batch in_turn = played({});
  std::vector<std::string> openings;
  for (const GameJob& job : in_turn) openings.push_back(job.opening->label);
  EXPECT_EQ(openings, (std::vector<std::string>{"o1", "o1", "o2", "o2", "o3", "o3", "o4", "o4"}));
  EXPECT_EQ(encounters_of(in_turn, true),
            (std::vector<std::string>{"r1 0-2 o1", "r1 1-3 o3", "r2 0-1 o4"}));
  EXPECT_EQ(encounters_of(played({"-concurrency", "2"}), true),
            (std::vector<std::string>{"r1 0-2 o1", "r1 1-3 o2", "r1 0-2 o3", "r2 0-1 o4"}));
}

}  // namespace
}  // namespace vantorelle
