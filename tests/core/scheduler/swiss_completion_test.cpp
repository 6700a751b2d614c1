// Swiss tournaments finish: the lookahead that tells whether the rounds left can still be paired,
// and whole tournaments of every length validation accepts, played out with random results by
// both pairing systems.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>

#include "scheduler/swiss_lookahead.hpp"
#include "scheduler_support.hpp"
#include "util/rng.hpp"

namespace vantorelle {
namespace {

using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;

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
  }
}

// The largest round count validation accepts for `n` participants.
std::uint32_t most_rounds(std::uint32_t n) {
  return n % 2 == 1 ? n : n - 1;
}

TournamentConfig legacy_swiss(std::uint32_t rounds) {
  return {.format = FormatKind::Swiss, .rounds = rounds, .games = 1};
}

TournamentConfig legacy_swiss_two_games(std::uint32_t rounds) {
  return {.format = FormatKind::Swiss, .rounds = rounds, .games = 2};
}

TournamentConfig dutch_swiss(std::uint32_t rounds) {
  return {.format = FormatKind::Swiss,
          .pairing_system = SwissPairingSystem::FideDutch2026,
          .dutch_backend = DutchPairingBackend::BuiltinPreview,
          .rounds = rounds,
          .games = 1,
          .repeat = false};
}

// Plays a whole Swiss with results drawn from `seed`, checking each round: everyone plays once or
// sits out, nobody meets an opponent twice or sits out twice. The rounds played, and the first
// error; the batches handed out go to `batches`.
std::string play_out(const TournamentConfig& config, std::uint32_t n, std::uint64_t seed,
                     std::vector<Batch>& batches) {
  Scheduler scheduler = testing::make_scheduler(config, n);
  Rng results(seed);
  // FIDE Dutch plays one game a pair and holds colours to limits, bent only in the last round.
  const bool colour_limits = config.pairing_system == SwissPairingSystem::FideDutch2026;
  std::vector<std::string> colours(n);  // "W" and "B" in the order played
  std::set<ParticipantPair> met;
  std::set<std::uint64_t> sat_out;
  std::vector<RoundResult> fed_back;
  for (std::uint32_t round = 1;; ++round) {
    auto batch = scheduler.next_batch(fed_back);
    if (!batch) return fmt::format("round {}: {}", round, batch.error().display());
    if (!*batch) {
      return round == config.rounds + 1 ? "" : fmt::format("stopped after {} rounds", round - 1);
    }
    std::set<std::uint64_t> seated;
    const std::vector<ByeRecord> byes = scheduler.take_pending_byes();
    for (const ByeRecord& bye : byes) {
      if (!sat_out.insert(bye.participant).second)
        return fmt::format("round {}: second bye", round);
      seated.insert(bye.participant);
    }
    std::set<ParticipantPair> pairs;
    fed_back.clear();
    for (const GameJob& job : **batch) {
      colours[job.white] += 'W';
      colours[job.black] += 'B';
      pairs.insert(std::minmax(job.white, job.black));
      seated.insert(job.white);
      seated.insert(job.black);
      fed_back.push_back({.white = job.white,
                          .black = job.black,
                          .white_score = static_cast<double>(results.below(3)) / 2});
    }
    if (seated.size() != n || 2 * pairs.size() + byes.size() != n) {
      return fmt::format("round {}: {} of {} seated", round, seated.size(), n);
    }
    for (const ParticipantPair& pair : pairs) {
      if (!met.insert(pair).second) {
        return fmt::format("round {}: {} and {} meet again", round, pair.first, pair.second);
      }
    }
    for (std::size_t p = 0; p < n && colour_limits && round < config.rounds; ++p) {
      const auto whites = std::ranges::count(colours[p], 'W');
      const auto blacks = static_cast<std::ptrdiff_t>(colours[p].size()) - whites;
      if (std::abs(whites - blacks) > 2 || colours[p].ends_with("WWW") ||
          colours[p].ends_with("BBB")) {
        return fmt::format("round {}: {} has the colours {}", round, p, colours[p]);
      }
    }
    batches.push_back(std::move(**batch));
  }
}

TEST(SwissCompletion, EveryAcceptedLengthFinishesWithRandomResults) {
  const struct {
    const char* system;
    TournamentConfig (*config)(std::uint32_t);
    std::uint32_t largest_field;
    std::uint64_t seeds;
  } systems[] = {
      {"legacy", legacy_swiss, 12, 24},
      {"legacy, two games", legacy_swiss_two_games, 9, 12},
      {"FIDE Dutch", dutch_swiss, 11, 24},
  };
  for (const auto& system : systems) {
    for (std::uint32_t n = 2; n <= system.largest_field; ++n) {
      for (std::uint32_t rounds = 1; rounds <= most_rounds(n); ++rounds) {
        // Five engines over four or five rounds ran into dead ends most often.
        const std::uint64_t seeds = n == 5 && rounds >= 4 ? 20 * system.seeds : system.seeds;
        for (std::uint64_t seed = 1; seed <= seeds; ++seed) {
          std::vector<Batch> batches;
          EXPECT_EQ(play_out(system.config(rounds), n, seed, batches), "")
              << system.system << ": " << n << " participants, " << rounds << " rounds, seed "
              << seed;
        }
      }
    }
  }
}

// Larger fields over nearly all their rounds make the lookahead search rather than settle a field
// by its bound; a replay from the same results pairs every round the same way again.
TEST(SwissCompletion, LargeFieldsFinishAndReplayAlike) {
  const struct {
    TournamentConfig (*config)(std::uint32_t);
    std::uint32_t n;
  } cases[] = {{legacy_swiss, 16},
               {legacy_swiss, 17},
               {legacy_swiss, 24},
               {dutch_swiss, 15},
               {dutch_swiss, 16}};
  for (const auto& c : cases) {
    for (std::uint64_t seed = 1; seed <= 3; ++seed) {
      std::vector<Batch> played;
      std::vector<Batch> replayed;
      const TournamentConfig config = c.config(most_rounds(c.n));
      ASSERT_EQ(play_out(config, c.n, seed, played), "") << c.n << " participants, seed " << seed;
      ASSERT_EQ(play_out(config, c.n, seed, replayed), "");
      EXPECT_EQ(played, replayed) << c.n << " participants, seed " << seed;
    }
  }
}

}  // namespace
}  // namespace vantorelle
