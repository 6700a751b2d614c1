// Every format hands out its games in batches of bounded size, and the games are the same however
// they are split: pinned schedules of long tournaments, and small schedules built with every batch
// size compared with the same schedule built in one batch.
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <set>

#include "../platform/temp_dir.hpp"
#include "scheduler_support.hpp"

namespace vantorelle::testing {
namespace {

// The result the runner feeds back for a job: decisive or drawn by game number, so that Swiss
// rounds depend on earlier ones; all draws where `draws` (knockout pairs then go to tie-breaks).
RoundResult result_of(const GameJob& job, bool draws) {
  // Gives White's score from the game number: game 1 gives 0.5, game 2 gives 0.0 and game 3 gives
  // 1.0. Results therefore differ from game to game, and later Swiss pairings depend on them.
  const double scores[] = {1.0, 0.5, 0.0};
  return {
      .white = job.white, .black = job.black, .white_score = draws ? 0.5 : scores[job.game % 3]};
}

// The record of one playthrough; largest_batch and batches are checked against the batch bound.
struct Played {
  std::vector<std::string> lines;  // every job, with its opening's label and index
  std::size_t largest_batch = 0;
  std::size_t batches = 0;
};

// Plays the whole schedule through: each batch's results are fed back with the next request.
Played play_through(const TournamentConfig& config, std::size_t participants,
                    SchedulerServices services, bool draws) {
  Played played;
  auto scheduler = build_scheduler(config, engines(participants), 5, std::move(services));
  // If the scheduler cannot be built, the failure is reported and an empty record comes back, so
  // the digest or line comparison fails as well.
  if (!scheduler) {
    ADD_FAILURE() << scheduler.error().display();
    return played;
  }
  // A bye is listed after the last game of its round, wherever the round's batches end.
  std::vector<ByeRecord> byes;
  // Emits pending byes whose round is below `round`, taking them from the front. It relies on byes
  // arriving in round order. For example, a round-2 bye still pending is written just before the
  // first job of round 3.
  auto list_byes_before = [&](std::uint32_t round) {
    while (!byes.empty() && byes.front().round < round) {
      played.lines.push_back(
          fmt::format("bye {} r{}", byes.front().participant, byes.front().round));
      byes.erase(byes.begin());
    }
  };
  std::vector<RoundResult> results;
  // An error ends the playthrough with an "error:" line. An empty batch marks the end of the
  // schedule, and every bye still waiting is then flushed.
  for (;;) {
    auto batch = scheduler->next_batch(results);
    if (!batch) {
      played.lines.push_back("error: " + batch.error().display());
      return played;
    }
    if (!*batch) {
      list_byes_before(std::numeric_limits<std::uint32_t>::max());
      return played;
    }
    // Results are cleared only once a batch has arrived, so each batch's results go to exactly one
    // following next_batch call.
    results.clear();
    ++played.batches;
    played.largest_batch = std::max(played.largest_batch, (*batch)->size());
    for (const GameJob& job : **batch) {
      list_byes_before(job.round);
      played.lines.push_back(fmt::format("{} {}", job_line(job), job.opening->index));
      results.push_back(result_of(job, draws));
    }
    // Byes are collected after the batch's jobs are listed. A round's bye is then held back until
    // a later round's job, or the end of the schedule, shows that the round is over.
    std::ranges::move(scheduler->take_pending_byes(), std::back_inserter(byes));
  }
}

// Folds every line, ended by a newline, into one 64-bit value by XOR and multiply for each byte.
// The newline keeps {"ab","c"} apart from {"a","bc"}.
std::uint64_t digest(const std::vector<std::string>& lines) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const std::string& line : lines) {
    for (unsigned char ch : line + "\n") {
      hash ^= ch;
      hash *= 1099511628211ULL;
    }
  }
  return hash;
}

// Replaces the openings with the file "book.epd" and the given advance policy. Passing {} uses the
// default policy.
TournamentConfig with_openings(TournamentConfig config, AdvancePolicy policy) {
  config.openings = OpeningsConfig{.file = "book.epd", .policy = policy};
  return config;
}

// A named configuration with its field size. When draws is true, every result fed back is a draw.
struct FormatCase {
  const char* name;
  TournamentConfig config;
  std::size_t participants;
  bool draws = false;
};

// A pairings file of `games` game lines, some with an opening number, among comments and blank
// lines.
std::filesystem::path pairings_file(const TempDir& dir, std::size_t games) {
  // Game i is written as round i/3+1, White i%4+1 and Black (i+1)%4+1. Every fifth game adds
  // opening i%7+1, and every eleventh line ends in CRLF plus a blank line. For example, i=5 gives
  // "2 2 3 6" and i=0 gives "1 1 2 1\r\n\n".
  const std::filesystem::path path = dir.path() / "pairings.txt";
  std::ofstream out(path, std::ios::binary);
  out << "# round white black [opening]\n";
  for (std::size_t i = 0; i < games; ++i) {
    out << i / 3 + 1 << ' ' << i % 4 + 1 << ' ' << (i + 1) % 4 + 1;
    if (i % 5 == 0) out << ' ' << i % 7 + 1;
    out << (i % 11 == 0 ? "\r\n\n" : "\n");
  }
  return path;
}

// The order of these cases must match the order of the pinned digests in the test below.
std::vector<FormatCase> long_cases(const TempDir& dir) {
  TournamentConfig pyramid{
      .format = FormatKind::Pyramid, .rounds = 300, .games = 1, .repeat = false};
  pyramid.variant = VariantKind::Chess960;
  return {
      {"round robin", with_openings({.format = FormatKind::RoundRobin, .rounds = 40}, {}), 9},
      {"double round robin, odd games, an opening per round",
       with_openings({.format = FormatKind::DoubleRoundRobin, .rounds = 50, .games = 3},
                     AdvancePolicy::Round),
       6},
      {"gauntlet, reversed without swaps",
       with_openings({.format = FormatKind::Gauntlet,
                      .rounds = 150,
                      .noswap = true,
                      .reverse = true,
                      .seeds = 2},
                     AdvancePolicy::Encounter),
       7},
      {"pyramid of chess960 games", pyramid, 5},
      {"swiss with byes and long encounters",
       with_openings({.format = FormatKind::Swiss, .rounds = 5, .games = 1001}, {}), 7},
      {"knockout through every tie-break stage",
       with_openings({.format = FormatKind::Knockout, .games = 1500}, {}), 6, true},
      {"pairings file",
       with_openings({.format = FormatKind::Scheduled, .pairings_file = pairings_file(dir, 2500)},
                     {}),
       4},
  };
}

// Schedules long enough to come in several batches, as this program has always handed them out.
TEST(BoundedBatches, LongSchedulesOfEveryFormatKeepTheirGames) {
  // One pinned digest per long case, in long_cases order. A mismatch prints the actual digest in
  // hex so it can be compared.
  const std::vector<std::uint64_t> expected = {
      0x5d5c0f0787076425ULL, 0x47103850f53bd272ULL, 0xd81903a23b1de4c8ULL, 0xeade79fdcea0be7bULL,
      0xe85c8365cb0f3c28ULL, 0x16aa34495c4a35abULL, 0x54321d21523f3a99ULL};
  // The temporary directory holds the pairings file, so it is declared before the cases that name
  // its path.
  const TempDir dir;
  const std::vector<FormatCase> cases = long_cases(dir);
  ASSERT_EQ(cases.size(), expected.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const Played played = play_through(cases[i].config, cases[i].participants,
                                       {.openings = list_suite_services(5)}, cases[i].draws);
    EXPECT_EQ(digest(played.lines), expected[i]) << fmt::format("{:#x}", digest(played.lines));
    EXPECT_LE(played.largest_batch, kMaxBatchGames);
    // Case 4 is the five-round Swiss. Each of its rounds needs at least one batch, so more than
    // five batches proves that a round was split. Every other case must simply need more than one
    // batch.
    EXPECT_GT(played.batches, i == 4 ? 5u : 1u) << "the schedule is split";
  }
}

// Small schedules of every format, split at every place: the games are those of one batch.
TEST(BoundedBatches, AnyBatchSizeGivesTheScheduleOfOneBatch) {
  const TempDir dir;
  // The builtin preview backend pairs in-process, so this case needs no external pairing tool.
  TournamentConfig dutch{.format = FormatKind::Swiss,
                         .pairing_system = SwissPairingSystem::FideDutch2026,
                         .dutch_backend = DutchPairingBackend::BuiltinPreview,
                         .rounds = 3,
                         .games = 1,
                         .repeat = false};
  TournamentConfig dfrc{.format = FormatKind::Gauntlet, .games = 3, .seeds = 2};
  dfrc.variant = VariantKind::Dfrc;
  const FormatCase cases[] = {
      {"match over rounds", {.format = FormatKind::Match, .rounds = 3, .games = 5}, 2},
      {"sprt", {.format = FormatKind::Match, .sprt = SprtConfig{.max_games = 9}}, 2},
      {"round robin, odd field",
       with_openings({.format = FormatKind::RoundRobin, .rounds = 2, .games = 3},
                     AdvancePolicy::Round),
       5},
      {"double round robin",
       with_openings({.format = FormatKind::DoubleRoundRobin, .games = 2},
                     AdvancePolicy::Encounter),
       4},
      {"gauntlet of dfrc games", dfrc, 5},
      {"pyramid without repeats", {.format = FormatKind::Pyramid, .rounds = 2, .repeat = false}, 4},
      {"legacy swiss with byes",
       with_openings({.format = FormatKind::Swiss, .rounds = 3, .games = 3}, {}), 5},
      {"fide dutch swiss", dutch, 6},
      {"knockout through tie-breaks",
       with_openings({.format = FormatKind::Knockout, .games = 3}, {}), 5, true},
      {"knockout decided in rounds", {.format = FormatKind::Knockout, .games = 2}, 7},
      {"bracket knockout of extended encounters",
       with_openings(
           {.format = FormatKind::Knockout, .games = 3, .pairing_rule = PairingRule::Cutechess},
           {}),
       6},
      {"bracket knockout of level engines",
       {.format = FormatKind::Knockout, .games = 2, .pairing_rule = PairingRule::Cutechess},
       5,
       true},
      {"pyramid by newcomers",
       {.format = FormatKind::Pyramid, .rounds = 2, .pairing_rule = PairingRule::Cutechess},
       4},
      {"round robin in engine order",
       with_openings({.format = FormatKind::RoundRobin,
                      .rounds = 2,
                      .games = 3,
                      .pairing_rule = PairingRule::Fastchess},
                     {}),
       5},
      {"gauntlet whose seeds meet",
       {.format = FormatKind::Gauntlet,
        .games = 3,
        .pairing_rule = PairingRule::Fastchess,
        .seeds = 2},
       5},
      {"pairings file",
       with_openings({.format = FormatKind::Scheduled, .pairings_file = pairings_file(dir, 23)},
                     {}),
       4},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A bound of the largest uint64 lets every batch be as large as the scheduler makes it. This
    // is the reference that the split runs must reproduce.
    const Played whole =
        play_through(c.config, c.participants,
                     {.openings = list_suite_services(5),
                      .max_batch_games = std::numeric_limits<std::uint64_t>::max()},
                     c.draws);
    // If every line is distinct, equal line lists mean the same games, openings and byes in the
    // same order.
    ASSERT_EQ(whole.lines.size(),
              std::set<std::string>(whole.lines.begin(), whole.lines.end()).size())
        << "every line is a game or a bye of its own";
    // These sizes cut the schedule at different places. Each split run must match the reference
    // exactly, bye placement included, and never exceed its bound.
    for (std::uint64_t size : {1, 2, 3, 5, 8}) {
      const Played split =
          play_through(c.config, c.participants,
                       {.openings = list_suite_services(5), .max_batch_games = size}, c.draws);
      EXPECT_EQ(split.lines, whole.lines) << "batches of " << size;
      EXPECT_LE(split.largest_batch, size);
    }
  }
}

// A schedule of billions of games, or of millions of encounters, starts with one bounded batch
// built without the rest.
TEST(BoundedBatches, HugeSchedulesStartWithOneBatch) {
  // The largest uint32 as rounds or games makes the full schedule far too large to build, so only
  // the first batches can be requested.
  constexpr std::uint32_t kMost = std::numeric_limits<std::uint32_t>::max();
  const FormatCase cases[] = {
      {"round robin of endless cycles", {.format = FormatKind::RoundRobin, .rounds = kMost}, 3},
      {"round robin of thousands", {.format = FormatKind::RoundRobin}, 3000},
      {"double round robin of endless games",
       {.format = FormatKind::DoubleRoundRobin, .games = kMost},
       3},
      {"gauntlet", {.format = FormatKind::Gauntlet, .rounds = kMost}, 3},
      {"pyramid", {.format = FormatKind::Pyramid, .games = kMost}, 3},
      {"swiss", {.format = FormatKind::Swiss, .games = kMost}, 3},
      {"knockout", {.format = FormatKind::Knockout, .games = kMost}, 3},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scheduler scheduler = make_scheduler(c.config, c.participants);
    const Batch first = next_batch_of(scheduler);
    // Games are numbered from 1, so a full first batch ends at game kMaxBatchGames. The next batch
    // must continue at kMaxBatchGames + 1, with no game skipped or repeated.
    EXPECT_EQ(first.size(), kMaxBatchGames);
    EXPECT_EQ(first.back().game, kMaxBatchGames);
    EXPECT_EQ(next_batch_of(scheduler).front().game, kMaxBatchGames + 1);
  }
}

}  // namespace
}  // namespace vantorelle::testing
