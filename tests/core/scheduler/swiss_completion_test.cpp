// Swiss tournaments finish: the lookahead that tells whether the rounds left can still be paired,
// and whole tournaments of every length validation accepts, played out with random results by
// both pairing systems.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <set>
#include <span>
#include <string>

#include "scheduler/swiss_lookahead.hpp"
#include "scheduler_support.hpp"
#include "swiss_play_out.hpp"
#include "util/rng.hpp"

namespace vantorelle {
namespace {

using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;
using testing::dutch_swiss;
using testing::legacy_swiss;
using testing::legacy_swiss_two_games;
using testing::Mishaps;
using testing::most_rounds;
using testing::play_out;

SwissField field_of(std::size_t size, const Pairs& met,
                    std::initializer_list<std::size_t> sat_out) {
  SwissField field(size);
  for (const auto& [a, b] : met) field.meet(a, b);
  for (std::size_t p : sat_out) field.sit_out(p);
  return field;
}

// The same field with colours tracked: `runs` for the first participants, nothing for the rest.
SwissField with_colours(SwissField field, std::vector<ColourRun> runs) {
  field.track_colours(std::move(runs));
  return field;
}

const ColourRun kTwoWhites{.difference = 2, .last = Color::White, .before_last = Color::White};
const ColourRun kWhiteBlack{.difference = 0, .last = Color::White, .before_last = Color::Black};

// Every pair of {0, 1, 2} with every pair of {3, 4, 5}: what is left is two triangles.
const Pairs kAcrossTriangles{{0, 3}, {0, 4}, {0, 5}, {1, 3}, {1, 4},
                             {1, 5}, {2, 3}, {2, 4}, {2, 5}};
// Within the triangles: what is left is the complete bipartite graph K3,3.
const Pairs kWithinTriangles{{0, 1}, {0, 2}, {1, 2}, {3, 4}, {3, 5}, {4, 5}};
// Five engines after three rounds in which 0 and 1 met 2, 3 and 4: with 4, 2 and 3 sat out, the
// next bye goes to 0 or 1, and the other one has no opponent left.
const Pairs kTopTwoMetTheRest{{0, 2}, {1, 3}, {0, 3}, {1, 4}, {0, 4}, {1, 2}};

TEST(SwissLookahead, RoundsLeftAfterAField) {
  const struct {
    const char* name;
    SwissField field;
    std::uint32_t rounds;
    std::uint64_t budget;
    Completion expected;
  } cases[] = {
      {"no round left", field_of(6, kAcrossTriangles, {}), 0, 0, Completion::Possible},
      {"two triangles hold no round", field_of(6, kAcrossTriangles, {}), 1, 100,
       Completion::Impossible},
      {"K3,3 holds three rounds", field_of(6, kWithinTriangles, {}), 3, 100, Completion::Possible},
      {"but not four", field_of(6, kWithinTriangles, {}), 4, 100, Completion::Impossible},
      {"the search stops when the budget is spent", field_of(6, kAcrossTriangles, {}), 1, 0,
       Completion::Unknown},
      {"a large fresh field needs no search", field_of(40, {}, {}), 20, 0, Completion::Possible},
      {"odd field: the top two are stranded", field_of(5, kTopTwoMetTheRest, {2, 3, 4}), 1, 100,
       Completion::Impossible},
      {"odd field: 4 sits out, 0 meets 1", field_of(5, kTopTwoMetTheRest, {2, 3}), 1, 100,
       Completion::Possible},
      {"odd field: but then 0 and 1 are stranded", field_of(5, kTopTwoMetTheRest, {2, 3}), 2, 100,
       Completion::Impossible},
      {"odd field: no bye left to give", field_of(5, {}, {0, 1, 2, 3, 4}), 1, 100,
       Completion::Impossible},
      {"odd field: a round robin with one bye each", field_of(7, {}, {}), 7, 100'000,
       Completion::Possible},
      {"a lone participant sits out once", field_of(1, {}, {}), 1, 10, Completion::Possible},
      // Only 0-1 and 2-3 are left to play.
      {"colours not tracked", field_of(4, {{0, 2}, {0, 3}, {1, 2}, {1, 3}}, {}), 1, 100,
       Completion::Possible},
      {"two who both need Black cannot meet",
       with_colours(field_of(4, {{0, 2}, {0, 3}, {1, 2}, {1, 3}}, {}), {kTwoWhites, kTwoWhites}), 1,
       100, Completion::Impossible},
      {"one of them can take White",
       with_colours(field_of(4, {{0, 2}, {0, 3}, {1, 2}, {1, 3}}, {}), {kTwoWhites, kWhiteBlack}),
       1, 100, Completion::Possible},
  };
  for (const auto& c : cases) {
    SwissLookahead lookahead(c.budget);
    EXPECT_EQ(lookahead.completion(c.field, c.rounds), c.expected) << c.name;
    // What was found possible comes with the rounds that show it.
    EXPECT_EQ(lookahead.proof().has_value(), c.expected == Completion::Possible) << c.name;
    if (lookahead.proof()) {
      EXPECT_TRUE(completes(c.field, *lookahead.proof(), c.rounds)) << c.name;
    }
  }
}

// Rounds as lists of pairs, each pair and each list in order, colours left out.
std::vector<std::set<std::pair<std::size_t, std::size_t>>> pair_sets(
    const SwissCompletionPlan& plan) {
  std::vector<std::set<std::pair<std::size_t, std::size_t>>> sets;
  for (const SwissRoundPlan& round : plan) {
    auto& pairs = sets.emplace_back();
    for (const SwissPlannedPair& pair : round.pairs)
      pairs.insert(std::minmax(pair.first, pair.second));
  }
  return sets;
}

// 0-1, 2-3, … with the lower one White in every other pair, and the last one out when odd.
SwissRoundPlan neighbours_round(std::size_t n) {
  SwissRoundPlan round;
  if (n % 2 == 1) round.bye = n - 1;
  for (std::size_t p = 0; p + 1 < n; p += 2) {
    round.pairs.push_back(
        {.first = p, .second = p + 1, .first_colour = p % 4 == 0 ? Color::White : Color::Black});
  }
  return round;
}

SwissField after_round(std::size_t n, const SwissRoundPlan& round, bool colours) {
  SwissField field(n);
  if (colours) field.track_colours({});
  if (round.bye) field.sit_out(*round.bye);
  for (const SwissPlannedPair& pair : round.pairs) {
    field.play(pair.first, pair.second, pair.first_colour);
  }
  return field;
}

// The round robin that proves a first round holds every later round a Swiss may have, colours
// within the limits; a plan that breaks a rule is no proof.
TEST(SwissLookahead, ARoundRobinFinishesAnyFirstRound) {
  for (std::size_t n = 1; n <= 41; ++n) {
    const std::uint32_t later = most_rounds(static_cast<std::uint32_t>(n)) - 1;
    const SwissRoundPlan first = neighbours_round(n);
    const SwissCompletionPlan plan = round_robin_completion(first, n, later);
    EXPECT_EQ(plan.size(), later) << n;
    EXPECT_TRUE(completes(after_round(n, first, true), plan, later)) << n;
  }
  const SwissRoundPlan first = neighbours_round(6);
  const SwissField after = after_round(6, first, true);
  const SwissCompletionPlan plan = round_robin_completion(first, 6, 4);
  SwissCompletionPlan repeated = plan;
  repeated[1] = first;
  SwissCompletionPlan crossed = plan;
  for (SwissPlannedPair& pair : crossed[0].pairs) pair.first_colour = opposite(pair.first_colour);
  const struct {
    const char* name;
    SwissCompletionPlan plan;
    std::uint32_t rounds;
    bool holds;
  } cases[] = {
      {"the round robin", plan, 4, true},
      {"its first rounds, when no more are left", {plan.begin(), plan.begin() + 2}, 2, true},
      {"too few rounds", {plan.begin(), plan.begin() + 2}, 4, false},
      {"a repeated pair", repeated, 4, false},
      {"colours beyond the limits", crossed, 4, false},
  };
  for (const auto& c : cases) EXPECT_EQ(completes(after, c.plan, c.rounds), c.holds) << c.name;
  // An odd field: a bye given twice.
  const SwissRoundPlan odd_first = neighbours_round(5);
  SwissCompletionPlan odd = round_robin_completion(odd_first, 5, 4);
  EXPECT_TRUE(completes(after_round(5, odd_first, false), odd, 4));
  odd[0].bye = odd_first.bye;
  EXPECT_FALSE(completes(after_round(5, odd_first, false), odd, 4));
}

// A game forfeited rather than played leaves its colours out, and the rounds carried from before
// may then break the colour limits: they are mended, their pairs kept where colours suffice.
TEST(SwissLookahead, CarriedRoundsOutliveAForfeit) {
  std::size_t broken = 0;
  std::size_t mended_by_colours = 0;
  for (const std::size_t n : {8u, 10u, 12u}) {
    const SwissRoundPlan first = neighbours_round(n);
    const auto later = static_cast<std::uint32_t>(n - 2);
    const SwissCompletionPlan robin = round_robin_completion(first, n, later);
    for (std::size_t round = 0; round + 1 < later; ++round) {
      for (std::size_t forfeited = 0; forfeited < n / 2; ++forfeited) {
        SwissField field = after_round(n, first, true);
        for (std::size_t r = 0; r <= round; ++r) {
          for (std::size_t i = 0; i < robin[r].pairs.size(); ++i) {
            const SwissPlannedPair& pair = robin[r].pairs[i];
            // The forfeited game counts as neither a meeting nor colours.
            if (r != round || i != forfeited) {
              field.play(pair.first, pair.second, pair.first_colour);
            }
          }
        }
        const SwissCompletionPlan rest(robin.begin() + static_cast<std::ptrdiff_t>(round) + 1,
                                       robin.end());
        const auto rounds = static_cast<std::uint32_t>(rest.size());
        if (completes(field, rest, rounds)) continue;
        ++broken;
        const auto carried = carried_completion(field, rest, rounds);
        ASSERT_TRUE(carried) << n << " participants, round " << round << ", pair " << forfeited;
        EXPECT_TRUE(completes(field, *carried, rounds));
        if (pair_sets(*carried) == pair_sets(rest)) ++mended_by_colours;
      }
    }
  }
  EXPECT_GT(broken, 0u);
  EXPECT_GT(mended_by_colours, 0u);
}

// The search tries the rounds it is given first and, where they hold, finds them.
TEST(SwissLookahead, TriesThePreferredRoundsFirst) {
  const SwissRoundPlan first = neighbours_round(8);
  const SwissCompletionPlan robin = round_robin_completion(first, 8, 6);
  SwissLookahead lookahead;
  lookahead.prefer(robin);
  ASSERT_EQ(lookahead.completion(after_round(8, first, true), 6), Completion::Possible);
  ASSERT_TRUE(lookahead.proof());
  EXPECT_EQ(pair_sets(*lookahead.proof()), pair_sets(robin));
}

// Every field and round count validation accepts, each played out over the seeds from `first` to
// `last` of its share (a field that ran into dead ends most often gets twenty times the seeds).
// The quick run takes the first seeds of every case, so the sanitized build walks the same paths;
// the slow run takes the rest.
void expect_every_length_finishes(std::uint64_t first, std::uint64_t last) {
  const struct {
    const char* system;
    TournamentConfig (*config)(std::uint32_t);
    std::uint32_t largest_field;
    std::uint64_t seeds;
    std::uint64_t forfeit_odds;  // one game in this many won by forfeit; none at 0
  } systems[] = {
      {"legacy", legacy_swiss, 12, 24, 0},
      {"legacy, two games", legacy_swiss_two_games, 9, 12, 0},
      {"FIDE Dutch", dutch_swiss, 11, 24, 0},
      {"legacy, forfeits", legacy_swiss, 11, 12, 4},
      {"FIDE Dutch, forfeits", dutch_swiss, 11, 12, 4},
  };
  for (const auto& system : systems) {
    for (std::uint32_t n = 2; n <= system.largest_field; ++n) {
      for (std::uint32_t rounds = 1; rounds <= most_rounds(n); ++rounds) {
        // Five engines over four or five rounds ran into dead ends most often.
        const std::uint64_t seeds = n == 5 && rounds >= 4 ? 20 * system.seeds : system.seeds;
        for (std::uint64_t seed = first; seed <= std::min(seeds, last); ++seed) {
          std::vector<Batch> batches;
          EXPECT_EQ(play_out(system.config(rounds), n, seed, batches,
                             {.forfeit_odds = system.forfeit_odds}),
                    "")
              << system.system << ": " << n << " participants, " << rounds << " rounds, seed "
              << seed;
        }
      }
    }
  }
}

TEST(SwissCompletion, EveryAcceptedLengthFinishesWithRandomResults) {
  expect_every_length_finishes(1, 2);
}

TEST(SlowSwissCompletionSeeds, EveryAcceptedLengthFinishesWithRandomResults) {
  expect_every_length_finishes(3, std::numeric_limits<std::uint64_t>::max());
}

// Three engines over three rounds sit out once each: the one who won by forfeit in the first
// round sits out last, when nobody else may, rather than stop the tournament.
TEST(SwissCompletion, FideDutchForfeitWinnerSitsOutOnlyWhenNobodyElseMay) {
  Scheduler scheduler = testing::make_scheduler(dutch_swiss(3), 3);
  const Batch first = testing::next_batch_of(scheduler);
  ASSERT_EQ(first.size(), 1u);
  const std::uint64_t winner = first[0].white;
  const std::uint64_t loser = first[0].black;
  const std::vector<ByeRecord> first_bye = scheduler.take_pending_byes();
  ASSERT_EQ(first_bye.size(), 1u);
  const RoundResult forfeit[] = {
      {.forfeit_winner = winner, .white = winner, .black = loser, .white_score = 1.0}};
  const Batch second = testing::next_batch_of(scheduler, forfeit);
  const std::vector<ByeRecord> second_bye = scheduler.take_pending_byes();
  ASSERT_EQ(second_bye.size(), 1u);
  EXPECT_EQ(second_bye[0].participant, loser);
  const Batch third = testing::next_batch_of(scheduler, testing::results_of(second, 0.5));
  const std::vector<ByeRecord> third_bye = scheduler.take_pending_byes();
  ASSERT_EQ(third_bye.size(), 1u);
  EXPECT_EQ(third_bye[0].participant, winner);
  ASSERT_EQ(third.size(), 1u);
  EXPECT_EQ(std::minmax(third[0].white, third[0].black),
            std::minmax(loser, first_bye[0].participant));
}

// Fields larger than the one above, over all the rounds they may have: there the lookahead
// searches rather than settles a field by its bound. Each replay from the same results pairs
// every round the same way again.
struct LargeField {
  TournamentConfig (*config)(std::uint32_t);
  std::uint32_t n;
  std::uint64_t seeds;  // seeds 1 to this one
  std::uint64_t forfeit_odds;
  std::uint64_t first_seed = 1;
};

void expect_large_fields_finish(std::span<const LargeField> fields) {
  for (const LargeField& field : fields) {
    for (std::uint64_t seed = field.first_seed; seed <= field.seeds; ++seed) {
      std::vector<Batch> played;
      std::vector<Batch> replayed;
      const TournamentConfig config = field.config(most_rounds(field.n));
      const std::string label = fmt::format(
          "{}, {} participants, seed {}, forfeits 1 in {}",
          config.pairing_system == SwissPairingSystem::FideDutch2026 ? "FIDE Dutch" : "legacy",
          field.n, seed, field.forfeit_odds);
      ASSERT_EQ(play_out(config, field.n, seed, played, {.forfeit_odds = field.forfeit_odds}), "")
          << label;
      ASSERT_EQ(play_out(config, field.n, seed, replayed, {.forfeit_odds = field.forfeit_odds}), "")
          << label;
      EXPECT_EQ(played, replayed) << label;
    }
  }
}

// The quick run plays one seed of the fields up to seventeen engines, each system with and
// without forfeits; the slow run the other seeds and the larger fields.
TEST(SwissCompletion, LargeFieldsFinishAndReplayAlike) {
  const LargeField fields[] = {
      {legacy_swiss, 16, 1, 0}, {legacy_swiss, 17, 1, 0}, {dutch_swiss, 15, 1, 0},
      {dutch_swiss, 16, 1, 0},  {legacy_swiss, 17, 1, 5}, {dutch_swiss, 17, 1, 5},
  };
  expect_large_fields_finish(fields);
}

TEST(SlowSwissCompletionSeeds, LargeFieldsFinishAndReplayAlike) {
  const LargeField fields[] = {
      {legacy_swiss, 16, 3, 0, 2}, {legacy_swiss, 17, 3, 0, 2}, {legacy_swiss, 24, 3, 0},
      {dutch_swiss, 15, 3, 0, 2},  {dutch_swiss, 16, 3, 0, 2},  {dutch_swiss, 40, 3, 0},
      {legacy_swiss, 17, 3, 5, 2}, {legacy_swiss, 40, 3, 5},    {dutch_swiss, 17, 3, 5, 2},
  };
  expect_large_fields_finish(fields);
}

// Fields of round-robin length, one a case so that they are played side by side. The slow run
// plays the first seeds of each, the sweep (run on demand: `ctest -L sweep`) the rest.
struct RoundRobinLengthField {
  LargeField field;
  std::uint64_t seeds_in_slow_run;
};

const RoundRobinLengthField kRoundRobinLengthFields[] = {
    {{dutch_swiss, 40, 20, 0}, 3},   {{dutch_swiss, 41, 10, 0}, 2},
    {{dutch_swiss, 40, 2, 10}, 1},   {{legacy_swiss, 40, 10, 0}, 10},
    {{legacy_swiss, 41, 10, 0}, 10}, {{legacy_swiss, 41, 10, 5}, 10},
    {{dutch_swiss, 21, 20, 5}, 5},
};

class SlowSwissCompletion : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SlowSwissCompletion, RoundRobinLengthFieldsFinishOverManySeeds) {
  const RoundRobinLengthField& length = kRoundRobinLengthFields[GetParam()];
  LargeField first_seeds = length.field;
  first_seeds.seeds = length.seeds_in_slow_run;
  expect_large_fields_finish(std::span(&first_seeds, 1));
}

INSTANTIATE_TEST_SUITE_P(Fields, SlowSwissCompletion,
                         ::testing::Range(std::size_t{0}, std::size(kRoundRobinLengthFields)));

class SweepSwissCompletion : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SweepSwissCompletion, RoundRobinLengthFieldsFinishOverManySeeds) {
  const RoundRobinLengthField& length = kRoundRobinLengthFields[GetParam()];
  LargeField other_seeds = length.field;
  other_seeds.first_seed = length.seeds_in_slow_run + 1;
  if (other_seeds.first_seed > other_seeds.seeds) GTEST_SKIP() << "the slow run plays every seed";
  expect_large_fields_finish(std::span(&other_seeds, 1));
}

INSTANTIATE_TEST_SUITE_P(Fields, SweepSwissCompletion,
                         ::testing::Range(std::size_t{0}, std::size(kRoundRobinLengthFields)));

}  // namespace
}  // namespace vantorelle
