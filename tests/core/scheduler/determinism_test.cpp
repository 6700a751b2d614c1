// A resumed run replays its schedule: the same configuration, seed and results give the same
// batches, game for game; another seed draws other openings.
#include <gtest/gtest.h>

#include "scheduler_support.hpp"

namespace vantorelle {
namespace {

using testing::next_batch_of;

// The whole schedule, with White winning when its index is even and drawing otherwise.
std::vector<Batch> play_through(const TournamentConfig& config, size_t participants,
                                uint64_t seed) {
  Scheduler scheduler = testing::make_scheduler(config, participants,
                                                {.openings = testing::list_suite_services()}, seed);
  std::vector<Batch> batches;
  std::vector<RoundResult> results;
  for (;;) {
    auto batch = scheduler.next_batch(results);
    EXPECT_TRUE(batch.has_value()) << batch.error().display();
    if (!batch || !*batch) return batches;
    results.clear();
    for (const GameJob& job : **batch) {
      results.push_back(
          {.white = job.white, .black = job.black, .white_score = job.white % 2 == 0 ? 1.0 : 0.5});
    }
    batches.push_back(std::move(**batch));
  }
}

TEST(SchedulerDeterminism, SameSeedSameGames) {
  const struct {
    TournamentConfig config;
    size_t participants;
  } cases[] = {
      {{.format = FormatKind::DoubleRoundRobin, .variant = VariantKind::Chess960}, 4},
      {{.format = FormatKind::Knockout, .games = 2, .variant = VariantKind::Dfrc}, 6},
      {{.format = FormatKind::Swiss, .rounds = 4, .games = 1, .variant = VariantKind::Chess960}, 7},
      {{.format = FormatKind::Gauntlet, .games = 4, .seeds = 2, .variant = VariantKind::Dfrc}, 5},
  };
  for (const auto& c : cases) {
    const std::vector<Batch> first = play_through(c.config, c.participants, 5);
    EXPECT_EQ(play_through(c.config, c.participants, 5), first) << spelling(c.config.format);
    const std::vector<Batch> other = play_through(c.config, c.participants, 6);
    ASSERT_FALSE(other.empty());
    EXPECT_NE(other.front().front().opening, first.front().front().opening)
        << spelling(c.config.format);
  }
}

}  // namespace
}  // namespace vantorelle
