// Replaying an interrupted run's records into what the continued run carries over.
#include "execution/resume_replay.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "../core/platform/temp_dir.hpp"
#include "log/event_sink.hpp"

namespace vantorelle {
namespace {

std::vector<LoggedEvent> numbered(std::vector<Event> events) {
  std::vector<LoggedEvent> records;
  for (Event& e : events) records.push_back(LoggedEvent{records.size(), 0, 0, std::move(e)});
  return records;
}

GameEnded ended(uint64_t game, std::string white, Termination reason, uint32_t plies) {
  GameEnded e;
  e.game = game;
  e.round = 1;
  e.pair = game / 2;
  e.white = std::move(white);
  e.black = "B";
  e.result = GameResult{GameOutcome::Draw, reason, std::nullopt, std::nullopt};
  e.plies = plies;
  return e;
}

TEST(ResumeReplay, CarriesTheLastOfEachRecordOver) {
  auto records = numbered({
      TournamentStarted{"T", {"A", "B"}, 5, "match", std::nullopt},
      ended(1, "A", Termination::Repetition, 40),
      ended(2, "B", Termination::Voided, 3),
      ByeAwarded{1, "A", 1.0},
      OperatorAction{"withdraw", std::nullopt, "B", "ill"},
      TournamentStarted{
          "T", {"A", "B"}, 9, "match", std::nullopt, 300, std::nullopt, "games = 2\n"},
      ended(1, "A", Termination::Stalemate, 50),
      ByeAwarded{1, "A", 0.5},
      OperatorAction{"disqualify", std::nullopt, std::nullopt, "B: cheating"},
      OperatorAction{"void-replay", 3, std::nullopt, "A: not a withdrawal"},
  });
  auto replayed = replay_event_log(records);
  ASSERT_TRUE(replayed.has_value());
  EXPECT_EQ(replayed->participants, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(replayed->state.seed, 9u);
  EXPECT_EQ(replayed->state.first_seq, 10u);
  // Where the records begin and what the games measure, as the last start kept them.
  EXPECT_EQ(replayed->state.record_starts, (RecordStarts{300, 0}));
  EXPECT_EQ(replayed->terms, "games = 2\n");
  ASSERT_EQ(replayed->state.finished.size(), 1u);  // the voided game is played again
  EXPECT_EQ(replayed->state.finished.at(1).result.reason, Termination::Stalemate);
  EXPECT_EQ(replayed->state.finished.at(1).plies, 50u);
  ASSERT_EQ(replayed->state.byes.size(), 1u);
  EXPECT_EQ(replayed->state.byes[0].points, 0.5);
  ASSERT_EQ(replayed->state.withdrawals.size(), 1u);
  EXPECT_EQ(replayed->state.withdrawals[0].engine, "B");
  EXPECT_EQ(replayed->state.withdrawals[0].reason, "cheating");
}

// A game lost on time carries over what its loser's thinking cost, its moves' searches and the lost
// one, so that a resumed run judges it as the run that played it would have; other games carry
// nothing.
TEST(ResumeReplay, CarriesWhatTheLoserOfAGameLostOnTimeThought) {
  auto move = [](uint64_t game, Color side, uint64_t ms, uint64_t cpu_us) {
    MovePlayed e;
    e.game = game;
    e.side = side;
    e.ms_used = ms;
    e.eval = EvalInfo{};
    e.eval->cpu_us = cpu_us;
    return e;
  };
  GameStarted started;
  started.game = 1;
  started.white = "A";
  started.black = "B";
  GameEnded lost = ended(1, "A", Termination::TimeForfeit, 2);
  lost.result = GameResult{GameOutcome::WhiteWins, Termination::TimeForfeit, Color::Black,
                           std::nullopt};
  lost.lost_search_ms = 300;
  lost.lost_search_cpu_us = 3'000;
  lost.lost_game_ms = 900;
  lost.lost_game_cpu_wait_us = 450'000;
  GameStarted second = started;
  second.game = 2;
  auto replayed = replay_event_log(numbered({
      TournamentStarted{"T", {"A", "B"}, 5, "match", std::nullopt},
      started, move(1, Color::White, 100, 90'000), move(1, Color::Black, 500, 5'000), lost,
      second, move(2, Color::Black, 500, 5'000), ended(2, "A", Termination::Repetition, 9),
  }));
  ASSERT_TRUE(replayed.has_value());
  ASSERT_EQ(replayed->state.finished.size(), 2u);
  ASSERT_TRUE(replayed->state.finished.at(1).time_loss);
  EXPECT_EQ(*replayed->state.finished.at(1).time_loss,
            (TimeLossThinking{8'000, 800, 900, 450'000}));
  EXPECT_FALSE(replayed->state.finished.at(2).time_loss);
}

// A knockout's armageddon shares are those of its last start; a start without them (a log of an
// earlier version) leaves none, so that the resumed run says which it uses.
TEST(ResumeReplay, CarriesTheArmageddonSharesOfTheLastStart) {
  TournamentStarted kept{"T", {"A", "B"}, 5, "knockout", std::nullopt};
  kept.armageddon_white_factor = 0.25;
  kept.armageddon_black_factor = 0.6;
  const TournamentStarted earlier{"T", {"A", "B"}, 5, "knockout", std::nullopt};
  auto replayed = replay_event_log(numbered({earlier, kept}));
  ASSERT_TRUE(replayed.has_value());
  EXPECT_EQ(replayed->state.armageddon_clock, (ArmageddonClock{.white = 0.25, .black = 0.6}));
  auto lacking = replay_event_log(numbered({kept, earlier}));
  ASSERT_TRUE(lacking.has_value());
  EXPECT_FALSE(lacking->state.armageddon_clock);
  // The shares survive the log line.
  auto line = serialize_logged_event(LoggedEvent{0, 0, 0, kept});
  ASSERT_TRUE(line);
  EXPECT_NE(line->find(R"("armageddon_white_factor":0.25,"armageddon_black_factor":0.6)"),
            std::string::npos)
      << *line;
  auto decoded = decode_logged_event(*line);
  ASSERT_TRUE(decoded) << *line;
  EXPECT_EQ(decoded->event, Event(kept));
}

TEST(ResumeReplay, RefusesAFinishedOrNeverStartedTournament) {
  auto finished = numbered({TournamentStarted{"T", {"A", "B"}, 5, "match", std::nullopt},
                            TournamentFinished{}, ended(1, "A", Termination::Repetition, 4)});
  auto refused = replay_event_log(finished);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().chain().front(), "this tournament already finished; nothing to resume");
  auto unstarted = replay_event_log(numbered({ended(1, "A", Termination::Repetition, 4)}));
  ASSERT_FALSE(unstarted.has_value());
  EXPECT_EQ(unstarted.error().chain().front(), "event log has no TournamentStarted record");
}

// A finished run is told from the end of its log: damage before that end, which a reading from the
// start refuses, never comes into it.
TEST(ResumeReplay, AFinishedLogIsRefusedFromItsEnd) {
  testing::TempDir dir;
  const auto line = [](std::uint64_t seq, Event event) {
    return serialize_logged_event(LoggedEvent{seq, 0, 0, std::move(event)}).value() + "\n";
  };
  std::ofstream(dir.path() / kEventLogFileName, std::ios::binary)
      << line(0, TournamentStarted{"T", {"A", "B"}, 5, "match", std::nullopt}) << "{not an event\n"
      << line(2, TournamentFinished{
                     {StandingRow{.name = "A", .points = 1.5, .games = 2, .wins = 1, .draws = 1},
                      StandingRow{.name = "B", .points = 0.5, .games = 2, .losses = 1, .draws = 1}},
                     "completed",
                     {}});
  auto refused = replay_logged_events(dir.path());
  ASSERT_FALSE(refused.has_value());
  // The result it ended with, and how to play it again.
  EXPECT_EQ(refused.error().chain().front(),
            "this tournament already finished; nothing to resume\n"
            "  its result (completed):\n"
            "    A                           1.5/2     (+1 -0 =1)\n"
            "    B                           0.5/2     (+0 -1 =1)\n"
            "  to play it again: vantorelle run <specification> --fresh (the old log is archived, "
            "not deleted)");
}

// The operator's stop only pauses a tournament: its log resumes, also once a resumed run was
// stopped again. Every other stop cause is final.
TEST(ResumeReplay, OnlyTheOperatorsStopLeavesTheTournamentResumable) {
  auto stop = [](std::string cause) { return TournamentFinished{{}, std::move(cause), {}}; };
  for (const char* cause : {"completed", "max-games", "sprt-h1", "sprt-h0", "engine-failure"}) {
    SCOPED_TRACE(cause);
    auto refused = replay_event_log(
        numbered({TournamentStarted{"T", {"A", "B"}, 5, "match", std::nullopt}, stop("operator"),
                  ended(1, "A", Termination::Repetition, 4), stop(cause)}));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().chain().front(),
              "this tournament already finished; nothing to resume");
  }
  auto paused = replay_event_log(numbered({
      TournamentStarted{"T", {"A", "B"}, 5, "match", std::nullopt},
      ended(1, "A", Termination::Repetition, 4),
      stop("operator"),
      TournamentStarted{"T", {"A", "B"}, 5, "match", std::nullopt},
      ended(2, "B", Termination::Stalemate, 9),
      stop("operator"),
  }));
  ASSERT_TRUE(paused.has_value()) << paused.error().chain().front();
  EXPECT_EQ(paused->state.seed, 5u);
  EXPECT_EQ(paused->state.finished.size(), 2u);
  EXPECT_EQ(paused->state.first_seq, 6u);
  // A log from before record starts were kept had its records from the start of the files.
  EXPECT_EQ(paused->state.record_starts, (RecordStarts{0, 0}));
  EXPECT_FALSE(paused->terms);
}

}  // namespace
}  // namespace vantorelle
