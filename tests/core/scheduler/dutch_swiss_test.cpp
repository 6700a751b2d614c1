// FIDE Dutch Swiss rounds in the scheduler: the player records it keeps and extends, what it hands
// the pairer, and how it reads the pairer's answer.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "scheduler_support.hpp"

namespace vantorelle {
namespace {

using testing::job_lines;
using testing::next_batch_of;
using testing::results_of;

using Lines = std::vector<std::string>;

// A three-round FIDE Dutch Swiss with one game per encounter, where the top seed starts as Black.
const TournamentConfig kDutch{
    .format = FormatKind::Swiss,
    .pairing_system = SwissPairingSystem::FideDutch2026,
    .dutch_backend = DutchPairingBackend::BuiltinPreview,
    .initial_color = InitialColor::Black,
    .rounds = 3,
    .games = 1,
    .repeat = false,
};

DutchBoard board(const char* white, const char* black, uint32_t number) {
  return {.white = white, .black = black, .board = number};
}

// Answers round after round from a script and keeps every input it was given.
struct ScriptedPairer {
  // Answers are given in call order: the nth pairing request gets answers[n-1].
  std::vector<Result<DutchRoundOutput>> answers;
  std::vector<DutchRoundInput> inputs;

  // The lambda captures this, so the ScriptedPairer must outlive the scheduler. A request beyond
  // the scripted answers throws from at().
  DutchRoundPairer pairer() {
    return [this](const TournamentConfig&, const DutchRoundInput& input) {
      inputs.push_back(input);
      return answers.at(inputs.size() - 1);
    };
  }
};

Scheduler dutch_scheduler(size_t participants, ScriptedPairer& script,
                          TournamentConfig config = kDutch) {
  return testing::make_scheduler(
      config, participants,
      {.openings = testing::list_suite_services(), .pair_dutch_round = script.pairer()});
}

DutchHistoryEntry game_entry(const char* opponent, uint32_t round, int32_t points,
                             std::optional<Color> colour, DutchFloat float_direction) {
  return {.opponent = opponent,
          .round = round,
          .points = points,
          .played = colour.has_value(),
          .colour = colour,
          .float_direction = float_direction,
          .kind = DutchEntryKind::Game};
}

// A pairing-allocated bye is worth 2 half-points and counts as a downfloat.
DutchHistoryEntry bye_entry(uint32_t round) {
  return {.round = round,
          .points = 2,
          .float_direction = DutchFloat::Down,
          .kind = DutchEntryKind::PairingAllocatedBye};
}

TEST(DutchSwiss, PlayersStartInParticipantOrder) {
  ScriptedPairer script;
  const Scheduler scheduler = dutch_scheduler(3, script);
  // Ids and TPNs follow participant order, with TPNs starting at 1, and names come from the engine
  // list.
  const std::vector<DutchPlayer> expected = {
      {.id = "engine-1", .name = "e0", .tpn = 1},
      {.id = "engine-2", .name = "e1", .tpn = 2},
      {.id = "engine-3", .name = "e2", .tpn = 3},
  };
  EXPECT_EQ(scheduler.dutch_players(), expected);
  ScriptedPairer unused;
  TournamentConfig legacy = kDutch;
  legacy.pairing_system = SwissPairingSystem::ScoreSwissLegacy;
  // Under the legacy score Swiss, the scheduler keeps no Dutch player records.
  EXPECT_TRUE(dutch_scheduler(3, unused, legacy).dutch_players().empty());
}

TEST(DutchSwiss, RecordsGamesForfeitsAndByesRoundByRound) {
  ScriptedPairer script;
  // Over three rounds, each engine gets exactly one bye, and each pair of engines meets once.
  script.answers = {
      DutchRoundOutput{.boards = {board("engine-2", "engine-1", 1)}, .bye = "engine-3"},
      DutchRoundOutput{.boards = {board("engine-1", "engine-3", 1)}, .bye = "engine-2"},
      DutchRoundOutput{.boards = {board("engine-2", "engine-3", 1)}, .bye = "engine-1"},
  };
  Scheduler scheduler = dutch_scheduler(3, script);

  const Batch first = next_batch_of(scheduler);
  // Jobs name participants by zero-based index, so engine-2 against engine-1 appears as 1 and 0.
  EXPECT_EQ(job_lines(first), (Lines{"1/1 r1 1-0"}));
  // A bye record carries a full point, while the Dutch history records the same bye as 2
  // half-points.
  EXPECT_EQ(scheduler.take_pending_byes(),
            (std::vector<ByeRecord>{{.participant = 2, .points = 1.0, .round = 1}}));

  // engine-2 wins round 1 as White, which gives it 2 half-points before round 2.
  const Batch second = next_batch_of(scheduler, results_of(first, 1.0));
  EXPECT_EQ(job_lines(second), (Lines{"2/2 r2 0-2"}));

  // engine-1 (0 half-points) wins by forfeit against engine-3 (2 half-points).
  const RoundResult forfeit[] = {{.forfeit_winner = 0, .white = 0, .black = 2, .white_score = 1.0}};
  const Batch third = next_batch_of(scheduler, forfeit);
  EXPECT_EQ(job_lines(third), (Lines{"3/3 r3 1-2"}));

  ASSERT_EQ(script.inputs.size(), 3u);
  for (uint32_t round = 1; round <= 3; ++round) {
    const DutchRoundInput& input = script.inputs[round - 1];
    EXPECT_EQ(input.round, round);
    EXPECT_EQ(input.total_rounds, 3u);
    EXPECT_EQ(input.initial_colour, InitialColor::Black);
  }
  const std::vector<DutchPlayer>& players = script.inputs[2].players;
  ASSERT_EQ(players.size(), 3u);
  // engine-1 lost round 1 as Black with no float, since both players were on 0. Its round-2
  // forfeit win has no colour and floats Up, because engine-3 had 2 half-points from its bye
  // against engine-1's 0.
  EXPECT_EQ(players[0].history,
            (std::vector{game_entry("engine-2", 1, 0, Color::Black, DutchFloat::None),
                         game_entry("engine-3", 2, 2, std::nullopt, DutchFloat::Up)}));
  EXPECT_EQ(
      players[1].history,
      (std::vector{game_entry("engine-1", 1, 2, Color::White, DutchFloat::None), bye_entry(2)}));
  EXPECT_EQ(
      players[2].history,
      (std::vector{bye_entry(1), game_entry("engine-1", 2, 0, std::nullopt, DutchFloat::Down)}));
  EXPECT_EQ(std::vector({players[0].score, players[1].score, players[2].score}),
            std::vector({2, 4, 2}));
  EXPECT_TRUE(players[0].bye_ineligible) << "a forfeit win";
  EXPECT_TRUE(players[1].bye_ineligible) << "a pairing-allocated bye";
  // engine-3 is ineligible because of its round-1 bye.
  EXPECT_TRUE(players[2].bye_ineligible);
  EXPECT_EQ(scheduler.take_pending_byes(),
            (std::vector<ByeRecord>{{.participant = 1, .points = 1.0, .round = 2},
                                    {.participant = 0, .points = 1.0, .round = 3}}));

  // engine-2 (4 half-points) draws White against engine-3 (2 half-points), so the final entry is 1
  // point with a downfloat. No further round is paired, yet the result is still recorded.
  auto after = scheduler.next_batch(results_of(third, 0.5));
  ASSERT_TRUE(after.has_value());
  EXPECT_FALSE(after->has_value());
  EXPECT_EQ(scheduler.dutch_players()[1].history.back(),
            game_entry("engine-3", 3, 1, Color::White, DutchFloat::Down))
      << "results after the last round are still recorded";
}

TEST(DutchSwiss, HalfPointsOfAWhiteScore) {
  const struct {
    double white_score;
    int32_t white, black;
  } cases[] = {{1.0, 2, 0}, {0.5, 1, 1}, {0.0, 0, 2}, {0.75, 2, 0}, {0.25, 1, 1}, {NAN, 0, 2}};
  for (const auto& c : cases) {
    ScriptedPairer script;
    script.answers = {DutchRoundOutput{.boards = {board("engine-1", "engine-2", 1)}}};
    TournamentConfig config = kDutch;
    config.rounds = 1;
    Scheduler scheduler = dutch_scheduler(2, script, config);
    const Batch first = next_batch_of(scheduler);
    ASSERT_TRUE(scheduler.next_batch(results_of(first, c.white_score)).has_value());
    EXPECT_EQ(scheduler.dutch_players()[0].score, c.white) << c.white_score;
    EXPECT_EQ(scheduler.dutch_players()[1].score, c.black) << c.white_score;
  }
}

// Ids are matched exactly: 'Engine-3' differs from 'engine-3'. A player may appear only once,
// whether on both sides of a board or on a board and in the bye.
TEST(DutchSwiss, PairerAnswersThatAreRefused) {
  const struct {
    DutchRoundOutput answer;
    const char* error;
  } cases[] = {
      {{.boards = {board("engine-1", "engine-2", 1)}, .bye = "engine-9"},
       "FIDE Dutch pairing returned unknown participant 'engine-9'"},
      {{.boards = {board("engine-1", "Engine-3", 1)}, .bye = "engine-2"},
       "FIDE Dutch pairing returned unknown participant 'Engine-3'"},
      {{.boards = {board("engine-1", "engine-1", 1)}, .bye = "engine-2"},
       "FIDE Dutch pairing returned participant 'engine-1' twice"},
      {{.boards = {board("engine-1", "engine-3", 1)}, .bye = "engine-3"},
       "FIDE Dutch pairing returned participant 'engine-3' twice"},
  };
  for (const auto& c : cases) {
    ScriptedPairer script;
    script.answers = {c.answer};
    Scheduler scheduler = dutch_scheduler(3, script);
    auto batch = scheduler.next_batch({});
    ASSERT_FALSE(batch.has_value()) << c.error;
    EXPECT_EQ(batch.error(), CoreError::config(c.error));
  }
}

TEST(DutchSwiss, PairerErrorPassesThrough) {
  ScriptedPairer script;
  const CoreError error =
      CoreError::config("FIDE Dutch round 1 has no legal pairing-allocated bye");
  // A pairer error comes back from next_batch unchanged.
  script.answers = {std::unexpected(error)};
  Scheduler scheduler = dutch_scheduler(3, script);
  auto batch = scheduler.next_batch({});
  ASSERT_FALSE(batch.has_value());
  EXPECT_EQ(batch.error(), error);
}

TEST(DutchSwiss, FeedbackOutsideThePlayersIsRefused) {
  // The first result puts one player on both sides. In a two-player field, participant 2 does not
  // exist, and neither does forfeit winner 5.
  const RoundResult bad[] = {
      {.white = 1, .black = 1, .white_score = 0.5},
      {.white = 0, .black = 2, .white_score = 1.0},
      {.forfeit_winner = 5, .white = 0, .black = 1, .white_score = 1.0},
  };
  for (const RoundResult& result : bad) {
    ScriptedPairer script;
    script.answers = {DutchRoundOutput{.boards = {board("engine-1", "engine-2", 1)}}};
    Scheduler scheduler = dutch_scheduler(2, script);
    // Round 1 must be paired before any feedback can be judged against its players.
    next_batch_of(scheduler);
    auto batch = scheduler.next_batch(std::span(&result, 1));
    ASSERT_FALSE(batch.has_value());
    EXPECT_EQ(batch.error(),
              CoreError::config("FIDE Dutch feedback contains an invalid participant"));
  }
}

// Both backends through the standard services; bbpPairings is played by the test stand-in, which
// pairs from the TRF file it is given.
TEST(DutchSwiss, BothBackendsPlayAWholeTournament) {
  for (const DutchPairingBackend backend :
       {DutchPairingBackend::BuiltinPreview, DutchPairingBackend::BbpPairings}) {
    TournamentConfig config = kDutch;
    config.dutch_backend = backend;
    config.pairing_engine = VANTORELLE_TOOL_FAKE_BBP;
    Scheduler scheduler = testing::make_scheduler(config, 5, {});
    std::set<ParticipantPair> met;
    std::set<uint64_t> had_bye;
    Batch batch;
    // With five players over three rounds, each round has two boards and one bye. No pair may meet
    // twice, and no player may get a second bye. The empty first batch means round 1 is requested
    // without results.
    for (uint32_t round = 1; round <= 3; ++round) {
      batch = next_batch_of(scheduler, results_of(batch, 1.0));
      ASSERT_EQ(batch.size(), 2u) << spelling(backend) << " round " << round;
      for (const GameJob& job : batch) {
        EXPECT_EQ(job.round, round);
        EXPECT_TRUE(met.insert(std::minmax(job.white, job.black)).second) << "a repeat";
      }
      const std::vector<ByeRecord> byes = scheduler.take_pending_byes();
      ASSERT_EQ(byes.size(), 1u);
      EXPECT_TRUE(had_bye.insert(byes[0].participant).second) << "a second bye";
    }
    // After the last round, next_batch succeeds with no batch, which marks the end of the
    // tournament.
    auto after = scheduler.next_batch(results_of(batch, 1.0));
    ASSERT_TRUE(after.has_value());
    EXPECT_FALSE(after->has_value());
  }
}

TEST(DutchSwiss, WithoutAPairerTheRoundFails) {
  // An empty pairing function makes the round fail with an error that names the backend.
  Scheduler scheduler = testing::make_scheduler(
      kDutch, 2, {.openings = testing::list_suite_services(), .pair_dutch_round = {}});
  auto batch = scheduler.next_batch({});
  ASSERT_FALSE(batch.has_value());
  EXPECT_EQ(
      batch.error(),
      CoreError::config("FIDE Dutch pairing by `dutch-backend` builtin-preview is not available"));
}

}  // namespace
}  // namespace vantorelle
