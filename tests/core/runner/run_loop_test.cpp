// Whole runs between fake engine processes, logged to a temporary directory and read back.
#include "runner/run_loop.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "../events/fake_sink.hpp"
#include "../platform/process_table.hpp"
#include "config/loader.hpp"
#include "log/event_log_reader.hpp"
#include "log/event_store.hpp"
#include "platform/file_digest.hpp"
#include "platform/read_file.hpp"

namespace vantorelle {
namespace {

// The fake engine answers at once whatever its time: a long one costs nothing, and keeps a loaded
// machine from ending a game on time where a test is not about time (a crash, for one, is always
// seen before the flag falls).
constexpr std::string_view kAmpleSt = "30";

std::string engine_toml(const std::string& name, const std::string& args,
                        std::string_view st = kAmpleSt) {
  return "[[engine]]\nname = \"" + name +
         "\"\ncmd = \"" VANTORELLE_TOOL_FAKE_ENGINE "\"\nargs = [" + args +
         "]\nst = " + std::string(st) + "\n";
}

class RunLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("vantorelle-run-loop-" + std::to_string(::getpid()) + "-" + test_name());
    std::filesystem::remove_all(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The test's name as one path component (a parameterised name holds a "/").
  static std::string test_name() {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::ranges::replace(name, '/', '_');
    return name;
  }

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

  // The run failed at the start of `engine` for its first game against `other`, before any game
  // began; the log holds that one start error and no end of the tournament.
  // The run stops with "engine-failure", its start's error kept, and publishes no end: the
  // tournament stays open to a resume.
  void expect_refused_start(const Result<TournamentOutcome>& outcome, const std::string& engine,
                            const std::string& other) {
    ASSERT_TRUE(outcome) << outcome.error().display();
    EXPECT_EQ(outcome->stop_cause, "engine-failure");
    EXPECT_EQ(outcome->games, 0u);
    ASSERT_TRUE(outcome->start_failure);
    EXPECT_EQ(outcome->start_failure->engine, engine);
    const CoreError& error = outcome->start_failure->error;
    EXPECT_EQ(error.kind(), CoreError::Kind::Engine);
    EXPECT_EQ(error.engine_name(), engine);
    ASSERT_EQ(error.contexts().size(), 1u);
    EXPECT_THAT(error.contexts()[0],
                ::testing::MatchesRegex("playing game [12] \\((" + engine + " vs " + other + "|" +
                                        other + " vs " + engine + ")\\)"));
    // Once the start failed, the worker starts nothing for the game it had queued.
    const auto errors = events_of<EngineError>();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].engine, engine);
    EXPECT_EQ(errors[0].kind, "start");
    EXPECT_TRUE(events_of<GameStarted>().empty());
    EXPECT_TRUE(events_of<TournamentFinished>().empty());
  }

  // Whether every engine that played in the log is named by the last environment published
  // before the tournament's end (when the log holds one), however the run ended.
  ::testing::AssertionResult players_on_record_before_the_end() {
    std::set<std::string> played;
    std::set<std::string> recorded;
    for (const LoggedEvent& e : events()) {
      if (std::holds_alternative<TournamentFinished>(e.event)) break;
      if (auto* game = std::get_if<GameStarted>(&e.event))
        played.insert({game->white, game->black});
      if (auto* environment = std::get_if<RunEnvironmentCaptured>(&e.event)) {
        recorded.clear();
        for (const EngineIdentity& identity :
             environment->engines.value_or(std::vector<EngineIdentity>{})) {
          recorded.insert(identity.name);
        }
      }
    }
    if (!played.empty() && std::ranges::includes(recorded, played)) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "played " << ::testing::PrintToString(played)
                                         << ", on record " << ::testing::PrintToString(recorded);
  }

  std::filesystem::path dir_;
};

std::map<std::string, double> points(const TournamentOutcome& outcome) {
  std::map<std::string, double> by_name;
  for (const StandingRow& row : outcome.standings) by_name[row.name] = row.points;
  return by_name;
}

// The host a preflight found just before is the one the run records: the run does not probe it
// a second time.
TEST_F(RunLoopTest, TheRunRecordsTheHostItIsGiven) {
  Tournament tournament = prepare("games = 1\n" + engine_toml("A", "") + engine_toml("B", ""));
  const HardwareProfile given{.os = "given-os",
                              .arch = "given-arch",
                              .logical_cpus = 4099,
                              .physical_memory_mb = 12345,
                              .cpu_model = "given by the preflight",
                              .fingerprint = "hw-v1-0123456789abcdef"};
  tournament.hardware = given;
  auto outcome = run(std::move(tournament));
  ASSERT_TRUE(outcome) << outcome.error().display();
  const auto captured = events_of<RunEnvironmentCaptured>();
  ASSERT_FALSE(captured.empty());
  for (const RunEnvironmentCaptured& environment : captured) {
    EXPECT_EQ(environment.hardware, given);
  }
}

// Each engine is recorded once a pass, when it first starts, not once a game: the program its
// process runs, its digest and the name it gave. The environment starts without engines and
// grows with each.
TEST_F(RunLoopTest, EachEngineIsRecordedOnceAPassWithItsProgramAndName) {
  auto outcome = run(prepare("games = 4\n" + engine_toml("A", R"("--name", "Alpha 1.0")") +
                             engine_toml("B", R"("--name", "Beta 2.0")")));
  ASSERT_TRUE(outcome) << outcome.error().display();
  const auto captured = events_of<RunEnvironmentCaptured>();
  ASSERT_EQ(captured.size(), 3u);
  EXPECT_EQ(captured[0].engines, std::nullopt);
  ASSERT_TRUE(captured[1].engines);
  EXPECT_EQ(captured[1].engines->size(), 1u);
  EXPECT_EQ(captured[1].resources, captured[0].resources);
  auto digest = platform::sha256_file(VANTORELLE_TOOL_FAKE_ENGINE);
  ASSERT_TRUE(digest);
  std::vector<EngineIdentity> last = *captured[2].engines;
  std::ranges::sort(last, {}, &EngineIdentity::name);
  std::vector<EngineIdentity> expected = {{"A", *digest, "Alpha 1.0"}, {"B", *digest, "Beta 2.0"}};
  for (EngineIdentity& identity : expected) {
    identity.programs = {std::filesystem::canonical(VANTORELLE_TOOL_FAKE_ENGINE).string()};
    identity.processes_read = true;
    identity.command_sha256 = *digest;
  }
  EXPECT_EQ(last, expected);
  EXPECT_TRUE(players_on_record_before_the_end());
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

// A stop ends the run after the game in play, also in a round robin of endless cycles, which is
// handed out batch by batch and so begins at once.
TEST_F(RunLoopTest, StopRequestEndsTheRunAfterTheGameInPlay) {
  const std::string slow =
      engine_toml("One", "\"--delay\", \"5\"") + engine_toml("Two", "\"--delay\", \"5\"");
  const struct {
    const char* name;
    std::string toml;
  } cases[] = {
      {"match", "games = 10\nconcurrency = 1\nmaxmoves = 30\n" + slow},
      {"endless round robin",
       "format = \"round-robin\"\nrounds = 4294967295\nconcurrency = 1\nmaxmoves = 30\n" + slow +
           engine_toml("Three", "\"--delay\", \"5\"")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_);
    Tournament tournament = prepare(c.toml);
    RunControl control = tournament.control;
    Receiver<SharedEvent> watched = tournament.bus->subscribe_unbounded_events();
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
    EXPECT_TRUE(players_on_record_before_the_end());
  }
}

TEST_F(RunLoopTest, CrashWithoutRecoveryStopsWithEngineFailure) {
  auto outcome =
      run(prepare("games = 6\nconcurrency = 1\nrecover = false\n" + engine_toml("Steady", "") +
                  engine_toml("Fragile", "\"--crash-at\", \"2\"")));
  ASSERT_TRUE(outcome) << outcome.error().display();
  EXPECT_EQ(outcome->stop_cause, "engine-failure");
  EXPECT_LT(outcome->games, 6u);
  // The crash halts the run before the game is reported: the crashed engine is not restarted
  // for the game the worker had queued.
  const auto actions = events_of<OperatorAction>();
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].action, "stop");
  EXPECT_EQ(actions[0].engine, "Fragile");
  EXPECT_TRUE(players_on_record_before_the_end());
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
  auto tournament = prepare_tournament(
      std::move(*config), CarriedOver{.seed = 5, .withdrawals = {{"Gone", "left the event"}}});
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

TEST_F(RunLoopTest, EngineThatCannotStartStopsTheRunNamingTheGameAndTheEngine) {
  std::string toml = "games = 2\n" + engine_toml("Present", "");
  toml += "[[engine]]\nname = \"Missing\"\ncmd = \"/nonexistent/engine\"\nst = 0.05\n";
  expect_refused_start(run(prepare(toml)), "Missing", "Present");
}

// An engine that cannot be started at all stops the run, and whichever side it has, the process
// of the other engine of its game, started or only launched ahead of its handshake, does not
// outlive the run.
TEST_F(RunLoopTest, EngineThatCannotStartBesideAnotherLeavesNoProcess) {
  const std::string missing =
      "[[engine]]\nname = \"Missing\"\ncmd = \"/nonexistent/engine\"\nst = 0.05\n";
  const std::string present = engine_toml("Present", "");
  for (const bool missing_first : {true, false}) {
    SCOPED_TRACE(missing_first ? "the missing engine White" : "the missing engine Black");
    std::filesystem::remove_all(dir_);
    expect_refused_start(run(prepare("games = 2\nconcurrency = 1\n" +
                                     (missing_first ? missing + present : present + missing))),
                         "Missing", "Present");
    EXPECT_THAT(testing::children_of(::getpid()), ::testing::IsEmpty());
  }
}

// An engine that writes its process id to `pid_file` as it starts, then runs as the fake engine.
std::string pid_writing_engine_toml(const std::string& name,
                                    const std::filesystem::path& pid_file) {
  return "[[engine]]\nname = \"" + name + "\"\ncmd = \"/bin/sh\"\nargs = [\"-c\", \"echo $$ > '" +
         pid_file.string() + ".part' && mv '" + pid_file.string() + ".part' '" + pid_file.string() +
         "' && exec " VANTORELLE_TOOL_FAKE_ENGINE "\"]\nst = " + std::string(kAmpleSt) + "\n";
}

// The process id an engine of pid_writing_engine_toml wrote, or 0.
pid_t written_pid(const std::filesystem::path& pid_file) {
  pid_t pid = 0;
  std::ifstream(pid_file) >> pid;
  return pid;
}

// Both engines of a game come up at once: White reads nothing until Black's process runs, which
// would keep White's handshake waiting until its start timeout if Black were started only after
// it.
TEST_F(RunLoopTest, BothEnginesOfAGameStartSideBySide) {
  std::filesystem::create_directories(dir_);
  const std::filesystem::path black_pid = dir_ / "black.pid";
  auto outcome =
      run(prepare("games = 1\nconcurrency = 1\n" +
                  engine_toml("White", "\"--wait-for\", \"" + black_pid.string() + "\"") +
                  pid_writing_engine_toml("Black", black_pid)));
  ASSERT_TRUE(outcome) << outcome.error().display();
  EXPECT_EQ(outcome->stop_cause, kCompletedStopCause);
  EXPECT_EQ(outcome->games, 1u);
}

// An engine that fails its handshake while the other engine of the game comes up beside it
// stops the run, naming it, before any game; and the other engine, started or only
// launched, is not left running. The failing one waits until the other runs, so that it fails
// with the other's process in place whichever side it has.
TEST_F(RunLoopTest, EngineFailingBesideAnotherStopsTheRunAndLeavesNoProcess) {
  for (const bool broken_first : {true, false}) {
    SCOPED_TRACE(broken_first ? "the broken engine listed first" : "the broken engine second");
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    const std::filesystem::path healthy_pid = dir_ / "healthy.pid";
    const std::string broken = engine_toml(
        "Broken", "\"--wait-for\", \"" + healthy_pid.string() + "\", \"--exit-on\", \"uci\"");
    const std::string healthy = pid_writing_engine_toml("Healthy", healthy_pid);
    auto outcome = run(prepare("games = 2\nconcurrency = 1\n" +
                               (broken_first ? broken + healthy : healthy + broken)));
    expect_refused_start(outcome, "Broken", "Healthy");
    ASSERT_TRUE(outcome && outcome->start_failure);
    EXPECT_THAT(outcome->start_failure->error.display(),
                ::testing::HasSubstr("engine exited during handshake"));
    const pid_t pid = written_pid(healthy_pid);
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(testing::process_alive(pid)) << "the healthy engine " << pid << " still runs";
  }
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
  auto tournament = prepare_tournament(std::move(*config),
                                       CarriedOver{.seed = 11, .finished = std::move(finished)});
  ASSERT_TRUE(tournament);
  auto outcome = run(std::move(*tournament));
  ASSERT_TRUE(outcome) << outcome.error().display();
  EXPECT_EQ(outcome->games, 2u);
  EXPECT_EQ(points(*outcome), (std::map<std::string, double>{{"Mover", 1.5}, {"Quitter", 0.5}}));
  const auto ended = events_of<GameEnded>();
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].game, 2u);
}

// A knockout whose every game the log holds is decided again from them, the log of an earlier
// version, which does not mark the armageddon game, included: its drawn armageddon game is Black's
// win in the counts as in the points, and the crosstable says who went through.
TEST_F(RunLoopTest, AKnockoutTakenFromItsLogEndsWithTheSameEncountersDecided) {
  auto config =
      parse_tournament_config("format = \"knockout\"\ngames = 1\n" + engine_toml("A", "") +
                              engine_toml("B", "") + engine_toml("C", ""));
  ASSERT_TRUE(config);
  const GameResult draw{GameOutcome::Draw, Termination::Repetition, std::nullopt, std::nullopt};
  const GameResult white_wins{GameOutcome::WhiteWins, Termination::Checkmate, std::nullopt,
                              std::nullopt};
  // A sits out round 1; B and C draw their game, both tie-break games and the armageddon game.
  std::unordered_map<std::uint64_t, LoggedGame> finished;
  for (std::uint64_t game = 1; game <= 4; ++game) {
    finished.emplace(game, LoggedGame{"B", "C", draw, game, 1, 40});
  }
  finished.emplace(5, LoggedGame{"A", "C", white_wins, 5, 2, 40});
  auto tournament = prepare_tournament(std::move(*config),
                                       CarriedOver{.seed = 3, .finished = std::move(finished)});
  ASSERT_TRUE(tournament);
  auto outcome = run(std::move(*tournament));
  ASSERT_TRUE(outcome) << outcome.error().display();
  EXPECT_EQ(outcome->games, 5u);
  EXPECT_TRUE(events_of<GameStarted>().empty());
  EXPECT_EQ(outcome->crosstable.decided,
            (std::vector<DecidedEncounter>{
                {1, 0, 0, DecidedBy::Bye}, {1, 2, 1, DecidedBy::Armageddon}, {2, 0, 2}}));
  std::map<std::string, std::array<uint64_t, 5>> counts;  // wins, losses, draws, armageddon draws
  for (const StandingRow& row : outcome->standings) {
    counts[row.name] = {row.wins, row.losses, row.draws, row.armageddon_draws.won,
                        row.armageddon_draws.lost};
  }
  EXPECT_EQ(counts, (std::map<std::string, std::array<uint64_t, 5>>{
                        {"A", {1, 0, 0, 0, 0}}, {"B", {0, 1, 3, 0, 1}}, {"C", {1, 1, 3, 1, 0}}}));
  EXPECT_EQ(points(*outcome), (std::map<std::string, double>{{"A", 1.0}, {"B", 1.5}, {"C", 2.5}}));
  const auto logged = events_of<TournamentFinished>();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].crosstable, outcome->crosstable);
}

// A knockout keeps the armageddon shares it started with in its log, and a resumed one plays its
// armageddon game with the shares its log kept: White's first clock shows them (40 s: 10 s with
// the earlier shares, 24 s with this version's).
TEST_F(RunLoopTest, AKnockoutPlaysItsArmageddonGameWithTheSharesItStartedWith) {
  const std::string toml =
      "format = \"knockout\"\ngames = 1\n"
      "[each]\ncmd = \"" VANTORELLE_TOOL_FAKE_ENGINE
      "\"\ntc = \"40+0\"\n"
      "[[engine]]\nname = \"A\"\n[[engine]]\nname = \"B\"\n";
  const GameResult draw{GameOutcome::Draw, Termination::Repetition, std::nullopt, std::nullopt};
  struct Case {
    std::optional<ArmageddonClock> carried;
    ArmageddonClock logged;
    bool white_has_more_than_10s;
  };
  const Case cases[] = {{ArmageddonClock{0.25, 0.6}, ArmageddonClock{0.25, 0.6}, false},
                        {std::nullopt, ArmageddonClock{}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.carried ? "the earlier shares carried" : "nothing carried");
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    auto config = parse_tournament_config(toml);
    ASSERT_TRUE(config) << config.error().display();
    // The game and both tie-break games drawn: the armageddon game is next.
    std::unordered_map<std::uint64_t, LoggedGame> finished;
    for (std::uint64_t game = 1; game <= 3; ++game) {
      finished.emplace(game, LoggedGame{"A", "B", draw, game, 1, 40});
    }
    auto tournament = prepare_tournament(
        std::move(*config),
        CarriedOver{.seed = 3, .finished = std::move(finished), .armageddon_clock = c.carried});
    ASSERT_TRUE(tournament);
    auto outcome = run(std::move(*tournament));
    ASSERT_TRUE(outcome) << outcome.error().display();
    const auto started = events_of<TournamentStarted>();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].armageddon_white_factor, c.logged.white);
    EXPECT_EQ(started[0].armageddon_black_factor, c.logged.black);
    const auto games = events_of<GameStarted>();
    ASSERT_EQ(games.size(), 1u);
    EXPECT_TRUE(games[0].armageddon);
    const auto moves = events_of<MovePlayed>();
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves[0].side, Color::White);
    EXPECT_EQ(moves[0].clock_ms > 10000, c.white_has_more_than_10s) << moves[0].clock_ms;
    EXPECT_LE(moves[0].clock_ms, c.white_has_more_than_10s ? 24000u : 10000u);
  }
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
  auto tournament =
      prepare_tournament(std::move(*config), CarriedOver{.byes = {{1, byes[0].participant, 1.0}}});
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

// An engine that keeps thinking after "stop" once its flag fell answers the next game's
// "isready" while the reply to that "stop" is still owed. Its short time is what it loses on.
TEST_F(RunLoopTest, EngineDeafToStopAfterLosingOnTimeIsRestartedAndTheRunGoesOn) {
  auto outcome =
      run(prepare("games = 2\nconcurrency = 1\n" + engine_toml("Steady", "") +
                  engine_toml("Deaf", "\"--silent\", \"--ignore-stop\", \"--info-every\", \"5\"",
                              "0.05")));
  ASSERT_TRUE(outcome) << outcome.error().display();
  EXPECT_EQ(outcome->stop_cause, "completed");
  EXPECT_EQ(outcome->games, 2u);
  EXPECT_EQ(points(*outcome), (std::map<std::string, double>{{"Steady", 2.0}, {"Deaf", 0.0}}));
  for (const GameEnded& game : events_of<GameEnded>()) {
    EXPECT_EQ(game.result.reason, Termination::TimeForfeit);
  }
  const auto actions = events_of<OperatorAction>();
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].action, "automatic-restart");
  EXPECT_EQ(actions[0].engine, "Deaf");
  EXPECT_EQ(actions[0].game, 2u);
}

}  // namespace
}  // namespace vantorelle

namespace vantorelle {
namespace {

// How a Swiss run is stopped during its first round.
struct SwissStopCase {
  std::string name;
  std::string engine_args;
  bool recover = true;
  bool operator_stop = false;
  std::string stop_cause;
  std::string st = std::string(kAmpleSt);
};

// Test names show the case's name, not its bytes.
void PrintTo(const SwissStopCase& c, std::ostream* out) {
  *out << c.name;
}

class SwissStopTest : public RunLoopTest, public ::testing::WithParamInterface<SwissStopCase> {};

// The round after a stop is never built, so none of its byes is awarded and the standings stay
// those of the rounds played.
TEST_P(SwissStopTest, NoByeOfARoundNeverPlayed) {
  const SwissStopCase& c = GetParam();
  std::string toml =
      "format = \"swiss\"\nrounds = 3\ngames = 1\nrepeat = false\nseed = 3\nmaxmoves = 10\n";
  toml += c.recover ? "recover = true\n" : "recover = false\n";
  for (const char* name : {"A", "B", "C"}) toml += engine_toml(name, c.engine_args, c.st);
  Tournament tournament = prepare(toml);
  RunControl control = tournament.control;
  Receiver<SharedEvent> watched = tournament.bus->subscribe_unbounded_events();
  std::jthread stopper;
  if (c.operator_stop) {
    stopper = std::jthread([&] {
      while (auto event = watched.recv()) {
        if (std::holds_alternative<GameStarted>((*event)->event)) break;
      }
      control.request_stop("operator");
    });
  }
  auto outcome = run(std::move(tournament));
  if (stopper.joinable()) stopper.join();
  ASSERT_TRUE(outcome) << outcome.error().display();
  EXPECT_EQ(outcome->stop_cause, c.stop_cause);
  const auto byes = events_of<ByeAwarded>();
  ASSERT_EQ(byes.size(), 1u);
  EXPECT_EQ(byes[0].round, 1u);
  ASSERT_EQ(events_of<GameEnded>().size(), 1u);
  const auto finished = events_of<TournamentFinished>();
  ASSERT_EQ(finished.size(), 1u);
  double total = 0.0;
  for (const StandingRow& row : finished[0].standings) {
    total += row.points;
    if (row.name == byes[0].participant) {
      EXPECT_EQ(row.points, 1.0);
    }
  }
  EXPECT_EQ(total, 2.0);  // the game of round 1 and its bye
}

INSTANTIATE_TEST_SUITE_P(
    Stops, SwissStopTest,
    ::testing::Values(SwissStopCase{"CrashWithoutRecovery", "\"--crash-at\", \"1\"", false, false,
                                    "engine-failure"},
                      SwissStopCase{"OperatorStop", "\"--delay\", \"50\"", true, true, "operator"}),
    [](const ::testing::TestParamInfo<SwissStopCase>& param) { return param.param.name; });

}  // namespace
}  // namespace vantorelle

namespace vantorelle {
namespace {

// The comments of one side's moves in one PGN game ("+0.13/1 ..."), with the players' names.
struct PgnGameScores {
  std::string white;
  std::string black;
  std::vector<std::string> white_scores;
  std::vector<std::string> black_scores;
};

std::string tag_value(const std::string& game, const std::string& tag) {
  const std::string open = "[" + tag + " \"";
  const std::size_t at = game.find(open);
  if (at == std::string::npos) return "";
  const std::size_t start = at + open.size();
  return game.substr(start, game.find('"', start) - start);
}

std::vector<PgnGameScores> pgn_scores(const std::string& text) {
  std::vector<PgnGameScores> games;
  for (std::size_t at = text.find("[Event "); at != std::string::npos;) {
    const std::size_t next = text.find("[Event ", at + 1);
    const std::string game = text.substr(at, next - at);
    PgnGameScores scores{tag_value(game, "White"), tag_value(game, "Black"), {}, {}};
    // Comments alternate White, Black from the first move; the last one names the ending.
    std::vector<std::string> comments;
    for (std::size_t open = game.find('{'); open != std::string::npos;
         open = game.find('{', open + 1)) {
      comments.push_back(game.substr(open + 1, game.find('}', open) - open - 1));
    }
    if (!comments.empty()) comments.pop_back();
    for (std::size_t i = 0; i < comments.size(); ++i) {
      const std::string score = comments[i].substr(0, comments[i].find(' '));
      (i % 2 == 0 ? scores.white_scores : scores.black_scores).push_back(score);
    }
    games.push_back(std::move(scores));
    at = next;
  }
  return games;
}

// Only the engine that reports from White's view has its scores turned to its own side's view,
// and only in the games it plays Black, whichever participant it is.
TEST_F(RunLoopTest, PgnScoresFollowTheViewOfTheEngineThatMadeTheMove) {
  const std::filesystem::path pgn = dir_ / "games.pgn";
  auto outcome =
      run(prepare("format = \"round-robin\"\ngames = 2\nmaxmoves = 3\n" +
                  engine_toml("A", "") + engine_toml("B", "") + "whitepov = true\n" +
                  engine_toml("C", "") + "[output]\npgn = \"" + pgn.string() + "\"\n"));
  ASSERT_TRUE(outcome) << outcome.error().display();
  auto text = platform::read_file(pgn);
  ASSERT_TRUE(text);
  const auto games = pgn_scores(*text);
  ASSERT_EQ(games.size(), 6u);
  for (const PgnGameScores& game : games) {
    SCOPED_TRACE(game.white + " - " + game.black);
    ASSERT_FALSE(game.black_scores.empty());
    for (const std::string& score : game.white_scores) EXPECT_EQ(score, "+0.13/1");
    const std::string black = game.black == "B" ? "-0.13/1" : "+0.13/1";
    for (const std::string& score : game.black_scores) EXPECT_EQ(score, black);
  }
}

}  // namespace
}  // namespace vantorelle

namespace vantorelle {
namespace {

// Once the test decides, no queued game is started: no game_started comes after the deciding
// update, only the games already in flight (at most one per worker) end after it, and the last
// update is the deciding one.
TEST_F(RunLoopTest, DecidedSprtStartsNoQueuedGame) {
  constexpr std::size_t kConcurrency = 4;
  auto outcome = run(
      prepare("games = 2\nconcurrency = 4\n" + engine_toml("Mover", "") +
              engine_toml("Quitter", "\"--reply\", \"illegal\"") +
              "[sprt]\nelo0 = 0.0\nelo1 = 10.0\nalpha = 0.05\nbeta = 0.05\nmax-games = 2000\n"));
  ASSERT_TRUE(outcome) << outcome.error().display();
  EXPECT_EQ(outcome->stop_cause, "sprt-h1");
  const std::vector<LoggedEvent> log = events();
  std::optional<std::uint64_t> decided_at;
  std::vector<double> ratios;
  std::size_t ended_after = 0;
  for (const LoggedEvent& e : log) {
    if (const auto* update = std::get_if<SprtUpdate>(&e.event)) {
      ratios.push_back(update->llr);
      if (!decided_at && update->llr >= update->upper) decided_at = e.seq;
    }
    if (decided_at && std::holds_alternative<GameEnded>(e.event)) ++ended_after;
    if (decided_at && std::holds_alternative<GameStarted>(e.event)) {
      ADD_FAILURE() << "game started after the decision, event " << e.seq;
    }
  }
  ASSERT_TRUE(decided_at);
  EXPECT_LE(ended_after, kConcurrency);
  const auto updates = events_of<SprtUpdate>();
  ASSERT_FALSE(updates.empty());
  EXPECT_GE(updates.back().llr, updates.back().upper) << "the verdict keeps its ratio";
  EXPECT_EQ(outcome->games, events_of<GameEnded>().size());
}

std::size_t worker_threads() {
  std::size_t count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    auto name = platform::read_file(task.path() / "comm");
    if (name && name->starts_with("worker-")) ++count;
  }
  return count;
}

// A concurrency far above the games planned starts no idle workers.
TEST_F(RunLoopTest, NoMoreWorkersThanGames) {
  Tournament tournament =
      prepare("games = 2\nconcurrency = 200\n" + engine_toml("One", "\"--delay\", \"20\"") +
              engine_toml("Two", "\"--delay\", \"20\""));
  Receiver<SharedEvent> watched = tournament.bus->subscribe_unbounded_events();
  std::size_t workers_seen = 0;
  std::jthread counter([&] {
    while (auto event = watched.recv()) {
      if (std::holds_alternative<GameStarted>((*event)->event)) {
        workers_seen = worker_threads();
        return;
      }
    }
  });
  auto outcome = run(std::move(tournament));
  counter.join();
  ASSERT_TRUE(outcome) << outcome.error().display();
  EXPECT_EQ(outcome->games, 2u);
  EXPECT_GE(workers_seen, 1u);
  EXPECT_LE(workers_seen, 2u);
}

// A stop that comes while a worker is starting its engines keeps the game from beginning. The
// engine's start is held until the test has asked for the stop.
TEST_F(RunLoopTest, StopDuringEngineStartBeginsNoGame) {
  std::filesystem::create_directories(dir_);
  const std::filesystem::path started = dir_ / "engine-started";
  const std::filesystem::path hold = dir_ / "hold";
  { std::ofstream(hold.string()) << "hold\n"; }
  const std::string held_engine =
      "[[engine]]\nname = \"Held\"\ncmd = \"/bin/sh\"\nargs = [\"-c\", \"touch '" +
      started.string() + "'; while [ -e '" + hold.string() +
      "' ]; do sleep 0.01; done; exec " VANTORELLE_TOOL_FAKE_ENGINE "\"]\nst = " +
      std::string(kAmpleSt) + "\n";
  Tournament tournament = prepare("games = 2\nconcurrency = 1\nrecover = false\n" + held_engine +
                                  engine_toml("Other", ""));
  RunControl control = tournament.control;
  std::jthread stopper([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(started) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    control.request_stop("engine-failure");
    std::filesystem::remove(hold);
  });
  auto outcome = run(std::move(tournament));
  stopper.join();
  ASSERT_TRUE(outcome) << outcome.error().display();
  EXPECT_EQ(outcome->stop_cause, "engine-failure");
  EXPECT_EQ(outcome->games, 0u);
  EXPECT_TRUE(events_of<GameStarted>().empty());
}

// An engine that fails while being readied for a game fails the run, and the log says which
// engine it was and what it was doing.
TEST_F(RunLoopTest, EngineFailingAtNewGameIsLogged) {
  const struct {
    const char* name;
    std::string args;
    std::string proto;
  } cases[] = {
      {"uci", "\"--exit-on\", \"ucinewgame\"", "uci"},
      {"cecp", "\"--cecp\", \"--exit-on\", \"new\"", "cecp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_);
    auto outcome = run(prepare("games = 2\nconcurrency = 1\n" + engine_toml("Steady", "") +
                               engine_toml("Fragile", c.args) + "proto = \"" + c.proto + "\"\n"));
    ASSERT_FALSE(outcome);
    // The failure halts the run before it is reported: nothing is started for the next game.
    const auto errors = events_of<EngineError>();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].engine, "Fragile");
    EXPECT_EQ(errors[0].game, 1u);
    // Its output ends a moment before it exits: it crashed, it did not stall.
    EXPECT_EQ(errors[0].kind, "crash");
    EXPECT_TRUE(errors[0].detail.starts_with("starting a new game: engine 'Fragile': "))
        << errors[0].detail;
    EXPECT_TRUE(events_of<GameStarted>().empty());
  }
}

}  // namespace
}  // namespace vantorelle

namespace vantorelle {
namespace {

std::set<std::uint64_t> pgn_game_numbers(const std::filesystem::path& pgn) {
  std::set<std::uint64_t> numbers;
  auto text = platform::read_file(pgn);
  if (!text) return numbers;
  const std::string tag = "[GameNumber \"";
  for (std::size_t at = text->find(tag); at != std::string::npos; at = text->find(tag, at + 1)) {
    numbers.insert(std::stoull(text->substr(at + tag.size())));
  }
  return numbers;
}

// After the log fails, the games still in flight are played out, but they reach the records only
// when their game_ended reached the log.
TEST_F(RunLoopTest, RecordsOnlyGamesTheLogKept) {
  const std::filesystem::path pgn = dir_ / "games.pgn";
  Tournament tournament =
      prepare("games = 6\nconcurrency = 2\nmaxmoves = 10\n" + engine_toml("One", "") +
              engine_toml("Two", "") + "[output]\npgn = \"" + pgn.string() + "\"\n");
  std::filesystem::create_directories(dir_);
  auto sink = std::make_shared<vantorelle::testing::FakeSinkState>();
  sink->fail_at(vantorelle::testing::SinkStep::Append, 5);
  auto store =
      attach_event_store(tournament.bus, std::make_unique<vantorelle::testing::FakeSink>(sink),
                         dir_ / "events.jsonl", std::make_shared<RunControl>(tournament.control));
  ASSERT_TRUE(store);
  ::testing::internal::CaptureStderr();
  auto outcome = run_tournament(std::move(tournament));
  store->join_event_log_writer();
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(outcome) << outcome.error().display();
  EXPECT_EQ(outcome->stop_cause, "persistence-failure");
  std::set<std::uint64_t> logged;
  for (const std::string& line : sink->written()) {
    if (line.find("\"game_ended\"") == std::string::npos) continue;
    const std::size_t at = line.find("\"game\":");
    logged.insert(std::stoull(line.substr(at + 7)));
  }
  EXPECT_GE(outcome->games, 1u) << "a game in flight was played out";
  EXPECT_EQ(pgn_game_numbers(pgn), logged);
}

}  // namespace
}  // namespace vantorelle

namespace vantorelle {
namespace {

// The engine starts of a run, from the "uci" each start writes to its worker's transcript.
std::size_t engine_starts(const std::filesystem::path& transcripts) {
  std::size_t starts = 0;
  for (const auto& entry : std::filesystem::directory_iterator(transcripts)) {
    auto text = platform::read_file(entry.path());
    EXPECT_TRUE(text) << entry.path();
    for (std::size_t at = 0; text && (at = text->find(">> uci\n", at)) != std::string::npos; ++at) {
      ++starts;
    }
  }
  return starts;
}

// Three engines of 216 MiB each (Hash 100) at one game at a time: with 900 MiB available the
// worker's share of 450 MiB holds two, so an idle engine is quit before the third starts, said
// once; with plenty each engine starts once and stays. Every game is played either way.
class ResidentEnginesTest : public RunLoopTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ResidentEnginesTest, IdleEnginesAreQuitBeyondTheWorkersShareOfTheMachinesMemory) {
  const bool small = GetParam();
  const std::filesystem::path out = dir_ / "out";
  Tournament tournament = prepare(
      "format = \"round-robin\"\ngames = 2\nconcurrency = 1\n" + engine_toml("A", "") +
      engine_toml("B", "") + engine_toml("C", "") +
      "[each]\noption.Hash = 100\n[output]\ndebug = true\ndir = \"" + out.string() + "\"\n");
  tournament.available_memory_mb = small ? 900 : 100000;
  ::testing::internal::CaptureStderr();
  auto outcome = run(std::move(tournament));
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(outcome) << outcome.error().display();
  EXPECT_EQ(outcome->stop_cause, "completed");
  EXPECT_EQ(outcome->games, 6u);
  const std::size_t starts = engine_starts(out / "transcripts");
  if (small) {
    EXPECT_GT(starts, 3u);
    EXPECT_EQ(err,
              "note: the engines kept running between games would take more than half of the 900 "
              "MiB of memory this machine had available; idle engines are quit to stay within 450 "
              "MiB per game slot, and started again when they play\n");
  } else {
    EXPECT_EQ(starts, 3u);
    EXPECT_EQ(err, "");
  }
}

INSTANTIATE_TEST_SUITE_P(MachineMemory, ResidentEnginesTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "Small" : "Plenty";
                         });

}  // namespace
}  // namespace vantorelle
