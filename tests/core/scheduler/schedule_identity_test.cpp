// The schedules of long matches and SPRT tests, pinned: game and pair numbers, rounds, colours and
// openings as this program has always handed them out, however they are split into batches and
// however the jobs hold their openings. Resumed runs rely on the same: they find their finished
// games again by these numbers.
#include <gtest/gtest.h>

#include "scheduler_support.hpp"

namespace vantorelle::testing {
namespace {

#define OPENING_OF(job) (*(job).opening)
struct DigestCase {
  const char* name;
  TournamentConfig config;
  std::size_t file_openings;
  std::uint64_t seed;
};

inline std::vector<DigestCase> digest_cases() {
  TournamentConfig sprt{.format = FormatKind::Match, .sprt = SprtConfig{.max_games = 4999}};
  sprt.openings = OpeningsConfig{.file = "book.epd"};
  TournamentConfig rounds{.format = FormatKind::Match, .rounds = 3, .games = 1501};
  rounds.openings = OpeningsConfig{.file = "book.epd", .policy = AdvancePolicy::Round};
  TournamentConfig chess960{.format = FormatKind::Match, .games = 3000};
  chess960.variant = VariantKind::Chess960;
  TournamentConfig reversed{.format = FormatKind::Match, .games = 2500};
  reversed.reverse = true;
  reversed.openings = OpeningsConfig{.file = "book.epd"};
  return {{"sprt budget over several chunks", sprt, 7, 3},
          {"rounds with an opening per round", rounds, 5, 3},
          {"chess960 start positions in seeded order", chess960, 0, 11},
          {"reversed colours", reversed, 3, 3}};
}

inline std::uint64_t schedule_digest(const DigestCase& c) {
  SchedulerServices services{.openings = list_suite_services(c.file_openings)};
  auto scheduler = build_scheduler(c.config, engines(2), c.seed, std::move(services));
  if (!scheduler) return 0;
  std::uint64_t hash = 14695981039346656037ULL;
  auto add = [&](std::string_view text) {
    for (unsigned char ch : text) {
      hash ^= ch;
      hash *= 1099511628211ULL;
    }
  };
  for (;;) {
    auto batch = scheduler->next_batch({});
    if (!batch || !*batch) break;
    for (const GameJob& job : **batch) {
      const Opening& opening = OPENING_OF(job);
      add(fmt::format("{}/{} r{} {}-{} {} {} {}|{}\n", job.game, job.pair, job.round, job.white,
                      job.black, static_cast<int>(job.kind), opening.label, opening.index,
                      opening.setup_fen.value_or("-")));
    }
  }
  return hash;
}
#undef OPENING_OF

TEST(ScheduleIdentity, LongMatchesKeepTheirSchedule) {
  const std::vector<std::uint64_t> expected = {0x866BDC8A35A05B26ULL, 0xA2B6148F38B8B457ULL,
                                               0xACCB81F397FA9F84ULL, 0xCBB6367509156922ULL};
  const std::vector<DigestCase> cases = digest_cases();
  ASSERT_EQ(cases.size(), expected.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(schedule_digest(cases[i]), expected[i]);
  }
}

// The two games of a pair refer to one opening instead of each holding a copy, and the next pair
// gets the suite's next opening.
TEST(ScheduleIdentity, TheGamesOfAPairShareTheirOpening) {
  TournamentConfig config{.format = FormatKind::Match, .games = 6};
  config.openings = OpeningsConfig{.file = "book.epd"};
  Scheduler scheduler = make_scheduler(config, 2);
  const Batch batch = next_batch_of(scheduler);
  ASSERT_EQ(batch.size(), 6U);
  for (std::size_t i = 0; i < batch.size(); i += 2) {
    EXPECT_EQ(&*batch[i].opening, &*batch[i + 1].opening) << batch[i].game;
    EXPECT_EQ(batch[i].opening->label, fmt::format("o{}", i / 2 + 1));
  }
  EXPECT_NE(&*batch[0].opening, &*batch[2].opening);
  // A suite copies each opening once: after wrapping, the first opening is the same object again.
  TournamentConfig wrapping{.format = FormatKind::Match, .games = 10};
  wrapping.openings = OpeningsConfig{.file = "book.epd"};
  Scheduler small = make_scheduler(wrapping, 2, {.openings = list_suite_services(4)});
  const Batch wrapped = next_batch_of(small);
  ASSERT_EQ(wrapped.size(), 10U);
  EXPECT_EQ(wrapped[8].opening->label, "o1");
  EXPECT_EQ(&*wrapped[0].opening, &*wrapped[8].opening);
  // Without a plan every job has the one empty opening.
  Scheduler plain = make_scheduler({.format = FormatKind::Match, .games = 4}, 2);
  const Batch unplanned = next_batch_of(plain);
  EXPECT_EQ(&*unplanned.front().opening, &*unplanned.back().opening);
  EXPECT_EQ(*unplanned.front().opening, Opening{});
}

}  // namespace
}  // namespace vantorelle::testing
