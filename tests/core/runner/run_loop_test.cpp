// Whole runs between fake engine processes, logged to a temporary directory and read back.
#include "runner/run_loop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "config/loader.hpp"
#include "log/event_log_reader.hpp"
#include "log/event_store.hpp"
#include "platform/read_file.hpp"

namespace vantorelle {
namespace {

std::string engine_toml(const std::string& name, const std::string& args) {
  return "[[engine]]\nname = \"" + name +
         "\"\ncmd = \"" VANTORELLE_TOOL_FAKE_ENGINE "\"\nargs = [" + args + "]\nst = 0.05\n";
}

class RunLoopTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("vantorelle-run-loop-" + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  Tournament prepare(const std::string& toml) {
    auto config = parse_tournament_config(toml);
    EXPECT_TRUE(config) << (config ? "" : config.error().display());
    auto tournament = prepare_new_tournament(std::move(*config));
    EXPECT_TRUE(tournament) << (tournament ? "" : tournament.error().display());
    return std::move(*tournament);
  }

  // Runs with the event store attached and returns the outcome; the log is then complete.
  Result<TournamentOutcome> run(Tournament tournament) {
    auto store =
        attach_event_store(tournament.bus, dir_, std::make_shared<RunControl>(tournament.control));
    EXPECT_TRUE(store);
    auto outcome = run_tournament(std::move(tournament));
    store->join_event_log_writer();
    return outcome;
  }

  std::vector<LoggedEvent> events() {
    auto log = read_event_log(dir_);
    EXPECT_TRUE(log) << (log ? "" : log.error().display());
    return log ? std::move(*log) : std::vector<LoggedEvent>{};
  }

  template <typename Kind>
  std::vector<Kind> events_of() {
    std::vector<Kind> found;
    for (const LoggedEvent& e : events()) {
      if (auto* kind = std::get_if<Kind>(&e.event)) found.push_back(*kind);
    }
    return found;
  }

  std::filesystem::path dir_;
};

std::map<std::string, double> points(const TournamentOutcome& outcome) {
  std::map<std::string, double> by_name;
  for (const StandingRow& row : outcome.standings) by_name[row.name] = row.points;
  return by_name;
}

TEST_F(RunLoopTest, MatchPlaysBothGamesAndLogsTheWholeRun) {
  const std::filesystem::path pgn = dir_ / "games.pgn";
  auto outcome = run(prepare("games = 2\nconcurrency = 2\n" + engine_toml("Mover", "") +
                             engine_toml("Quitter", "\"--reply\", \"illegal\"") +
                             "[output]\npgn = \"" + pgn.string() + "\"\n"));
  ASSERT_TRUE(outcome) << outcome.error().display();
  EXPECT_EQ(outcome->stop_cause, "completed");
  EXPECT_EQ(outcome->games, 2u);
  EXPECT_EQ(points(*outcome), (std::map<std::string, double>{{"Mover", 2.0}, {"Quitter", 0.0}}));

  const std::vector<LoggedEvent> log = events();
  ASSERT_FALSE(log.empty());
  EXPECT_TRUE(std::holds_alternative<TournamentStarted>(log.front().event));
  EXPECT_TRUE(std::holds_alternative<RunEnvironmentCaptured>(log[1].event));
  EXPECT_TRUE(std::holds_alternative<TournamentFinished>(log.back().event));
  const auto started = events_of<TournamentStarted>();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].participants, (std::vector<std::string>{"Mover", "Quitter"}));
  EXPECT_EQ(started[0].format, "match");
  EXPECT_EQ(started[0].planned_games, 2u);
  const auto ended = events_of<GameEnded>();
  ASSERT_EQ(ended.size(), 2u);
  for (const GameEnded& game : ended) {
    EXPECT_EQ(game.result.reason, Termination::IllegalMove);
    EXPECT_EQ(game.result.outcome,
              game.white == "Mover" ? GameOutcome::WhiteWins : GameOutcome::BlackWins);
  }
  auto text = platform::read_file(pgn);
  ASSERT_TRUE(text);
  std::size_t games = 0;
  for (std::size_t at = text->find("[White "); at != std::string::npos;
       at = text->find("[White ", at + 1)) {
    ++games;
  }
  EXPECT_EQ(games, 2u);
}

TEST_F(RunLoopTest, StopRequestEndsTheRunAfterTheGameInPlay) {
  Tournament tournament =
      prepare("games = 10\nconcurrency = 1\nmaxmoves = 30\n" +
              engine_toml("One", "\"--delay\", \"5\"") + engine_toml("Two", "\"--delay\", \"5\""));
  RunControl control = tournament.control;
  Receiver<SharedEvent> watched = tournament.bus->subscribe_events();
  std::thread stopper([&] {
    while (auto event = watched.recv()) {
      if (std::holds_alternative<GameStarted>((*event)->event)) break;
    }
    control.request_stop("operator");
  });
  auto outcome = run(std::move(tournament));
  stopper.join();
  ASSERT_TRUE(outcome) << outcome.error().display();
  EXPECT_EQ(outcome->stop_cause, "operator");
  const auto ended = events_of<GameEnded>();
  EXPECT_GE(ended.size(), 1u);
  EXPECT_LT(ended.size(), 10u);
  EXPECT_EQ(outcome->games, ended.size());
  EXPECT_TRUE(std::holds_alternative<TournamentFinished>(events().back().event));
}

TEST_F(RunLoopTest, CrashWithoutRecoveryStopsWithEngineFailure) {
  auto outcome =
      run(prepare("games = 6\nconcurrency = 1\nrecover = false\n" + engine_toml("Steady", "") +
                  engine_toml("Fragile", "\"--crash-at\", \"2\"")));
  ASSERT_TRUE(outcome) << outcome.error().display();
  EXPECT_EQ(outcome->stop_cause, "engine-failure");
  EXPECT_LT(outcome->games, 6u);
  const auto actions = events_of<OperatorAction>();
  ASSERT_FALSE(actions.empty());
  EXPECT_EQ(actions.back().action, "stop");
  EXPECT_EQ(actions.back().engine, "Fragile");
}

}  // namespace
}  // namespace vantorelle

namespace vantorelle {
namespace {

TEST_F(RunLoopTest, RoundRobinOfThreeWithTwoWorkers) {
  auto outcome = run(prepare("format = \"round-robin\"\ngames = 2\nconcurrency = 2\n" +
                             engine_toml("Best", "") + engine_toml("Middle", "") +
                             engine_toml("Worst", "\"--reply\", \"illegal\"")));
  ASSERT_TRUE(outcome) << outcome.error().display();
  EXPECT_EQ(outcome->stop_cause, "completed");
  EXPECT_EQ(outcome->games, 6u);
  EXPECT_EQ(points(*outcome)["Worst"], 0.0);
  EXPECT_EQ(points(*outcome)["Best"] + points(*outcome)["Middle"], 6.0);
  std::set<std::uint64_t> numbers;
  for (const GameEnded& game : events_of<GameEnded>()) numbers.insert(game.game);
  EXPECT_EQ(numbers, (std::set<std::uint64_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(events_of<TournamentStarted>().at(0).planned_games, 6u);
}

TEST_F(RunLoopTest, WithdrawnEngineForfeitsWithoutBeingStarted) {
  // The withdrawn engine's command does not exist: starting it would fail the run.
  std::string toml = "games = 2\n" + engine_toml("Present", "");
  toml += "[[engine]]\nname = \"Gone\"\ncmd = \"/nonexistent/engine\"\nst = 0.05\n";
  auto config = parse_tournament_config(toml);
  ASSERT_TRUE(config);
  auto tournament =
      prepare_tournament(std::move(*config), 5, {}, {}, {{"Gone", "left the event"}}, 0);
  ASSERT_TRUE(tournament) << tournament.error().display();
  auto outcome = run(std::move(*tournament));
  ASSERT_TRUE(outcome) << outcome.error().display();
  EXPECT_EQ(points(*outcome), (std::map<std::string, double>{{"Gone", 0.0}, {"Present", 2.0}}));
  for (const GameEnded& game : events_of<GameEnded>()) {
    EXPECT_EQ(game.result.reason, Termination::OperatorDecision);
    EXPECT_EQ(game.result.detail, "left the event");
    EXPECT_EQ(game.plies, 0u);
  }
}

TEST_F(RunLoopTest, EngineThatCannotStartFailsTheRunAsWorkerFailure) {
  std::string toml = "games = 2\n" + engine_toml("Present", "");
  toml += "[[engine]]\nname = \"Missing\"\ncmd = \"/nonexistent/engine\"\nst = 0.05\n";
  auto outcome = run(prepare(toml));
  ASSERT_FALSE(outcome);
  EXPECT_TRUE(outcome.error().display().starts_with("engine 'worker': "))
      << outcome.error().display();
  const auto errors = events_of<EngineError>();
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[0].engine, "Missing");
  EXPECT_EQ(errors[0].kind, "start");
  EXPECT_TRUE(events_of<TournamentFinished>().empty());
}

}  // namespace
}  // namespace vantorelle

namespace vantorelle {
namespace {

TEST_F(RunLoopTest, ResumedRunRecordsLoggedGamesWithoutPlayingThem) {
  auto config = parse_tournament_config("games = 2\n" + engine_toml("Mover", "") +
                                        engine_toml("Quitter", "\"--reply\", \"illegal\""));
  ASSERT_TRUE(config);
  GameResult draw{GameOutcome::Draw, Termination::Repetition, std::nullopt, std::nullopt};
  std::unordered_map<std::uint64_t, LoggedGame> finished;
  finished.emplace(1, LoggedGame{"Mover", "Quitter", draw, 1, 1, 40});
  auto tournament = prepare_tournament(std::move(*config), 11, std::move(finished), {}, {}, 0);
  ASSERT_TRUE(tournament);
  auto outcome = run(std::move(*tournament));
  ASSERT_TRUE(outcome) << outcome.error().display();
  EXPECT_EQ(outcome->games, 2u);
  EXPECT_EQ(points(*outcome), (std::map<std::string, double>{{"Mover", 1.5}, {"Quitter", 0.5}}));
  const auto ended = events_of<GameEnded>();
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].game, 2u);
}

TEST_F(RunLoopTest, SwissByeIsScoredAndPublishedUnlessTheLogHasIt) {
  const std::string toml = "format = \"swiss\"\nrounds = 1\ngames = 1\nrepeat = false\nseed = 3\n" +
                           engine_toml("A", "") + engine_toml("B", "") + engine_toml("C", "");
  auto fresh = run(prepare(toml));
  ASSERT_TRUE(fresh) << fresh.error().display();
  const auto byes = events_of<ByeAwarded>();
  ASSERT_EQ(byes.size(), 1u);
  EXPECT_EQ(byes[0].round, 1u);
  EXPECT_EQ(points(*fresh)[byes[0].participant], 1.0);

  std::filesystem::remove_all(dir_);
  auto config = parse_tournament_config(toml);
  ASSERT_TRUE(config);
  auto tournament = prepare_tournament(std::move(*config), std::nullopt, {},
                                       {{1, byes[0].participant, 1.0}}, {}, 0);
  ASSERT_TRUE(tournament);
  auto resumed = run(std::move(*tournament));
  ASSERT_TRUE(resumed) << resumed.error().display();
  EXPECT_TRUE(events_of<ByeAwarded>().empty());
  EXPECT_EQ(points(*resumed)[byes[0].participant], 1.0);
}

}  // namespace
}  // namespace vantorelle

namespace vantorelle {
namespace {

TEST_F(RunLoopTest, DebugWritesOneTranscriptPerEngineAndWorker) {
  const std::filesystem::path out = dir_ / "out";
  auto outcome =
      run(prepare("games = 2\n" + engine_toml("My Engine 2.0", "") + engine_toml("Other", "") +
                  "[output]\ndebug = true\ndir = \"" + out.string() + "\"\n"));
  ASSERT_TRUE(outcome) << outcome.error().display();
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(out / "transcripts")) {
    files.insert(entry.path().filename().string());
  }
  EXPECT_EQ(files, (std::set<std::string>{"My_Engine_2_0-worker0.log", "Other-worker0.log"}));
}

}  // namespace
}  // namespace vantorelle

namespace vantorelle {
namespace {

TEST_F(RunLoopTest, VoidedGameIsPlayedAgain) {
  Tournament tournament = prepare("games = 2\n" + engine_toml("Mover", "") +
                                  engine_toml("Quitter", "\"--reply\", \"illegal\""));
  tournament.control.file_game_request(1, GameRequest{GameRequest::Void{"wrong opening"}});
  auto outcome = run(std::move(tournament));
  ASSERT_TRUE(outcome) << outcome.error().display();
  EXPECT_EQ(outcome->games, 2u);
  EXPECT_EQ(points(*outcome), (std::map<std::string, double>{{"Mover", 2.0}, {"Quitter", 0.0}}));
  const auto actions = events_of<OperatorAction>();
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].action, "void-replay");
  EXPECT_EQ(actions[0].game, 1u);
  EXPECT_EQ(actions[0].reason, "wrong opening");
  std::vector<std::uint64_t> ended;
  for (const GameEnded& game : events_of<GameEnded>()) ended.push_back(game.game);
  std::ranges::sort(ended);
  EXPECT_EQ(ended, (std::vector<std::uint64_t>{1, 2}));
}

TEST_F(RunLoopTest, EngineReachingTheFaultLimitIsDisqualified) {
  auto outcome =
      run(prepare("games = 2\nconcurrency = 1\nmax-crashes = 1\n" + engine_toml("Mover", "") +
                  engine_toml("Quitter", "\"--reply\", \"illegal\"")));
  ASSERT_TRUE(outcome) << outcome.error().display();
  const auto actions = events_of<OperatorAction>();
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].action, "disqualify");
  EXPECT_EQ(actions[0].engine, "Quitter");
  EXPECT_EQ(actions[0].reason, "withdrawn after 1 engine faults (limit 1)");
}

}  // namespace
}  // namespace vantorelle

namespace vantorelle {
namespace {

TEST_F(RunLoopTest, CrashedEngineIsRestartedForItsNextGame) {
  auto outcome = run(prepare("games = 2\nconcurrency = 1\n" + engine_toml("Steady", "") +
                             engine_toml("Fragile", "\"--crash-at\", \"2\"")));
  ASSERT_TRUE(outcome) << outcome.error().display();
  EXPECT_EQ(outcome->stop_cause, "completed");
  EXPECT_EQ(outcome->games, 2u);
  const auto actions = events_of<OperatorAction>();
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].action, "automatic-restart");
  EXPECT_EQ(actions[0].engine, "Fragile");
  EXPECT_EQ(actions[0].game, 2u);
  EXPECT_EQ(actions[0].reason, "Fragile: restart succeeded before game 2");
}

}  // namespace
}  // namespace vantorelle
