// The openings a seeded tournament plays from a file, game by game. The lists were taken from the
// game_started events of real runs of this configuration; a change in how opening files are read
// or visited that moves any game to another opening breaks every stored run's resume.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../openings/opening_files.hpp"
#include "scheduler_support.hpp"

namespace vantorelle {
namespace {

using testing::shared_fixture;
using testing::TempDir;
using testing::write_file;

std::string epd_book() {
  const char* placements[] = {
      "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -",
      "rnbqkbnr/pp1ppppp/8/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq -",
      "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -",
  };
  std::string text;
  for (int i = 0; i < 9; ++i) text += fmt::format("{} 0 {}\n", placements[i % 3], i + 1);
  return text;
}

std::string pgn_book() {
  const char* games[] = {"1. e4 e5 2. Nf3", "1. d4 d5", "1. c4",
                         "1. Nf3 d5 2. g3", "1. e4 c5", "1. b3 e5 2. Bb2"};
  std::string text;
  for (int i = 0; i < 6; ++i) {
    text += fmt::format("[Event \"pin\"]\n[Round \"{}\"]\n\n{} *\n\n", i + 1, games[i]);
  }
  return text;
}

// A round robin of three engines, two games an encounter, five rounds: 30 games, so that the
// suites run out, reshuffle and start again.
std::vector<std::uint64_t> played_indexes(const std::filesystem::path& file) {
  TournamentConfig config{.format = FormatKind::RoundRobin, .rounds = 5, .games = 2};
  config.openings = OpeningsConfig{.file = file,
                                   .order = BookOrder::Random,
                                   .start = 4,
                                   .exhaustion = ExhaustionPolicy::Reshuffle};
  auto scheduler = build_scheduler(config, testing::engines(3), 4242, SchedulerServices{});
  EXPECT_TRUE(scheduler.has_value()) << scheduler.error().display();
  std::vector<std::uint64_t> indexes;
  if (!scheduler) return indexes;
  for (;;) {
    auto batch = scheduler->next_batch({});
    EXPECT_TRUE(batch.has_value()) << batch.error().display();
    if (!batch || !*batch) return indexes;
    for (const GameJob& job : **batch) indexes.push_back(job.opening->index);
  }
}

TEST(OpeningOrder, SeededScheduleTakesTheSameOpeningsAsBefore) {
  TempDir dir;
  const struct {
    std::filesystem::path file;
    std::vector<std::uint64_t> indexes;
  } cases[] = {
      {write_file(dir, "pin.epd", epd_book()),
       {8, 8, 1, 1, 5, 5, 4, 4, 6, 6, 3, 3, 4, 4, 0, 0, 2, 2, 1, 1, 3, 3, 6, 6, 8, 8, 7, 7, 5, 5}},
      {write_file(dir, "pin.pgn", pgn_book()),
       {5, 5, 3, 3, 2, 2, 4, 4, 1, 1, 3, 3, 5, 5, 0, 0, 2, 2, 0, 0, 2, 2, 5, 5, 4, 4, 1, 1, 3, 3}},
      {shared_fixture("polyglot/performance.bin"),
       {210, 210, 106, 106, 205, 205, 202, 202, 28, 28, 67, 67, 117, 117, 238,
        238, 167, 167, 26,  26,  182, 182, 14,  14, 58, 58, 1,  1,   81,  81}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(played_indexes(c.file), c.indexes) << c.file;
  }
}

}  // namespace
}  // namespace vantorelle
