// One run seen from its anchor: results, statistics, failures, speed and the run's identity.
#include "diagnostics/run_analysis.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "diagnostics/interpreter_command.hpp"

namespace vantorelle {
namespace {

// Builds a log the way a run writes it: numbered events with a growing wall clock.
class Log {
 public:
  // Gives each event its sequence number in two fields and a wall clock of 1000 plus that number
  // in milliseconds, so the sixth event sits at 1005. The resumed-run test's started and updated
  // times depend on this.
  Log& add(Event e) {
    events_.push_back({seq_, seq_, 1000 + static_cast<int64_t>(seq_), std::move(e)});
    ++seq_;
    return *this;
  }
  // Opens a pass with seed 9, format "match" and 20 planned games, going by how the resumed-run
  // test reads the same fields.
  Log& start(std::vector<std::string> participants, std::string name = "Match") {
    return add(TournamentStarted{std::move(name), std::move(participants), 9, "match", 20});
  }
  // Logs a start and an end, passing the game's number in the third field too, the field the
  // time-loss test fills with the pair number.
  Log& game(uint64_t number, std::string white, std::string black, GameOutcome outcome,
            Termination reason = Termination::Checkmate, std::optional<Color> at_fault = {}) {
    add(GameStarted{number, 1, number, white, black, {}, {}, VariantKind::Standard});
    return add(GameEnded{number, 1, number, white, black, GameResult{outcome, reason, at_fault, {}},
                         40, ""});
  }
  // Records a completed pair. points_first belongs to first_white, and the analyzer turns it into
  // the anchor's share from either seat.
  Log& pair(std::string first_white, std::string other, double points_first) {
    return add(PairCompleted{0, std::move(first_white), std::move(other), points_first});
  }
  // Every move is the same e2e4; the tests vary only game, side and eval.
  Log& move(uint64_t game, Color side, std::optional<EvalInfo> eval) {
    return add(MovePlayed{game, 1, side, "e2e4", "e4", 10, 1000, std::move(eval), false, ""});
  }

  // Replays the whole log into a fresh analyzer, so it can be called again after more events are
  // added. "runs/a" is the name the refusal message quotes.
  Result<RunAnalysis> analyze(const std::string& anchor,
                              const TournamentConfig& config = TournamentConfig{}) const {
    RunAnalyzer analyzer("runs/a", config, anchor);
    for (const auto& e : events_) analyzer.add(e);
    return analyzer.finish();
  }

 private:
  std::vector<LoggedEvent> events_;
  uint64_t seq_ = 0;
};

// Builds an eval carrying only nodes, time and an optional depth, the fields the speed figures
// read.
EvalInfo timed(uint64_t nodes, uint64_t time_ms, std::optional<uint32_t> depth = {}) {
  EvalInfo eval;
  eval.nodes = nodes;
  eval.time_ms = time_ms;
  eval.depth = depth;
  return eval;
}

// With no finished game the score is 0.5, whose conversion gives −0.0. EXPECT_EQ accepts that as
// 0.0, so signbit checks the sign itself. 680.97 is the error with no games, and with no pair
// there is no pentanomial.
TEST(RunAnalysis, NoFinishedGameIsAnEvenScoreWithTheWidestError) {
  auto a = Log().start({"A", "B"}).analyze("A");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->games, 0u);
  EXPECT_EQ(a->score, 0.5);
  EXPECT_EQ(a->elo, 0.0);
  EXPECT_TRUE(std::signbit(a->elo));  // -400 * log10(1)
  EXPECT_NEAR(a->elo_error, 680.97, 0.01);
  EXPECT_NEAR(a->los, 0.5, 1e-6);
  EXPECT_FALSE(a->pentanomial);
}

TEST(RunAnalysis, TenWinsHitTheScoreCeiling) {
  Log log;
  log.start({"A", "B"});
  for (uint64_t g = 1; g <= 10; ++g) log.game(g, "A", "B", GameOutcome::WhiteWins);
  auto a = log.analyze("A");
  EXPECT_EQ(a->score, 1.0);
  // Ten wins give a finite elo just under 3600, not infinity. The conversion does not take a
  // perfect score as it is, and the exact double pins how far from the ceiling it stays.
  EXPECT_EQ(a->elo, 3599.9999856265263);
  EXPECT_NEAR(a->elo_error, 107.67, 0.01);
  EXPECT_NEAR(a->los, 1.0, 1e-9);
}

TEST(RunAnalysis, CompletedPairsDecideTheStatisticsAndAllGamesTheCounts) {
  auto a = Log()
               .start({"A", "B"})
               .game(1, "A", "B", GameOutcome::WhiteWins)
               .game(2, "B", "A", GameOutcome::Draw)
               .pair("A", "B", 1.5)
               .game(3, "A", "B", GameOutcome::BlackWins)
               .analyze("A");
  // The counts take all three games, but the statistics take only the completed pair. Its 1.5
  // points fill bucket 3 of 0–4, and the score 0.75 is 1.5 of 2, not the 0.5 the win, draw and
  // loss would give.
  EXPECT_EQ(a->games, 3u);
  EXPECT_EQ(a->wdl, (WdlCounts{1, 1, 1}));
  ASSERT_TRUE(a->pentanomial);
  EXPECT_EQ(a->pentanomial->counts, (std::array<uint64_t, 5>{0, 0, 0, 1, 0}));
  EXPECT_EQ(a->score, 0.75);
  EXPECT_EQ(a->elo, pentanomial_elo(*a->pentanomial).elo);
}

TEST(RunAnalysis, PairPointsAreTheAnchorsFromEitherSeat) {
  auto a = Log()
               .start({"A", "B"})
               .pair("B", "A", 1.5)  // the anchor made 1/2
               .pair("A", "B", 2.0)
               .pair("B", "A", std::nan(""))  // not a number: counts as 0
               .analyze("A");
  // The first pair gives the anchor 0.5, bucket 1, and the second gives 2, bucket 4. The NaN pair
  // lands in bucket 0, so it counts as 0 for the anchor and not as 2 minus 0 from B's seat.
  EXPECT_EQ(a->pentanomial->counts, (std::array<uint64_t, 5>{1, 1, 0, 0, 1}));
  auto other = Log().start({"A", "B", "C"}).pair("B", "C", 2.0).analyze("A");
  // A pair without the anchor adds nothing, and with no pair counted there is no pentanomial.
  EXPECT_FALSE(other->pentanomial);
}

TEST(RunAnalysis, VoidedAndUnterminatedGamesAreNoResults) {
  auto a = Log()
               .start({"A", "B"})
               .game(1, "A", "B", GameOutcome::WhiteWins, Termination::Voided)
               .game(2, "A", "B", GameOutcome::Unterminated, Termination::Unterminated)
               .game(3, "C", "D", GameOutcome::WhiteWins)
               .analyze("A");
  // Voided and unterminated games count for nothing, and neither does a game between two others,
  // even ones not among the participants.
  EXPECT_EQ(a->games, 0u);
  EXPECT_EQ(a->wdl, WdlCounts{});
}

// wdl is wins, losses and draws from the anchor's side. failures is time losses, crashes and
// illegal moves, as the cases below read them.
struct FaultCase {
  std::string name;
  GameOutcome outcome;
  Termination reason;
  std::optional<Color> at_fault;
  WdlCounts wdl;
  FailureCounts failures;
};

class RunAnalysisFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(RunAnalysisFaults, CountOnlyTheAnchorsOwn) {
  const auto& c = GetParam();
  // The anchor has Black.
  auto a = Log().start({"A", "B"}).game(1, "B", "A", c.outcome, c.reason, c.at_fault).analyze("A");
  EXPECT_EQ(a->wdl, c.wdl);
  EXPECT_EQ(a->failures, c.failures);
}

// With the anchor as Black, a forfeit on time is a loss and a time loss, and a drawn forfeit is
// only a draw. A stall counts as a crash and a protocol violation as an illegal move. The
// opponent's crash is a win with no failure of the anchor's.
INSTANTIATE_TEST_SUITE_P(Endings, RunAnalysisFaults,
                         testing::Values(FaultCase{"TimeForfeit",
                                                   GameOutcome::WhiteWins,
                                                   Termination::TimeForfeit,
                                                   Color::Black,
                                                   {0, 1, 0},
                                                   {1, 0, 0}},
                                         FaultCase{"TimeForfeitDrawIsADraw",
                                                   GameOutcome::Draw,
                                                   Termination::TimeForfeitDraw,
                                                   Color::Black,
                                                   {0, 0, 1},
                                                   {}},
                                         FaultCase{"StallIsACrash",
                                                   GameOutcome::WhiteWins,
                                                   Termination::EngineStall,
                                                   Color::Black,
                                                   {0, 1, 0},
                                                   {0, 1, 0}},
                                         FaultCase{"ProtocolViolationIsIllegal",
                                                   GameOutcome::WhiteWins,
                                                   Termination::ProtocolViolation,
                                                   Color::Black,
                                                   {0, 1, 0},
                                                   {0, 0, 1}},
                                         FaultCase{"OpponentsCrash",
                                                   GameOutcome::BlackWins,
                                                   Termination::EngineCrash,
                                                   Color::White,
                                                   {1, 0, 0},
                                                   {}}),
                         [](const auto& tested) { return tested.param.name; });

TEST(RunAnalysis, SpeedCountsTheAnchorsTimedMovesInItsOwnGames) {
  auto a = Log()
               .start({"A", "B", "C"})
               .add(GameStarted{1, 1, 1, "B", "A", {}, {}, VariantKind::Standard})
               .move(1, Color::White, timed(999, 10, 30))  // the opponent's
               .move(1, Color::Black, timed(1000, 10, 4))
               .move(1, Color::Black, timed(500, 0, 6))  // depth only
               .move(1, Color::Black, std::nullopt)
               .add(GameEnded{
                   1, 1, 1, "B", "A", {GameOutcome::Draw, Termination::Repetition, {}, {}}, 4, ""})
               .move(1, Color::Black, timed(7000, 7))  // after the end
               .add(GameStarted{2, 1, 2, "B", "C", {}, {}, VariantKind::Standard})
               .move(2, Color::White, timed(7000, 7))  // not the anchor's game
               .analyze("A");
  // Only one move counts as a sample: 1000 nodes in 10 ms give 100000 per second. The 0 ms move
  // adds no time but does add its depth, so depths 4 and 6 average 5. The opponent's move, the
  // move without eval, the move after the end and game 2 add nothing.
  EXPECT_EQ(a->speed.nodes, 1000u);
  EXPECT_EQ(a->speed.time_ms, 10u);
  EXPECT_EQ(a->speed.samples, 1u);
  EXPECT_EQ(a->speed.nps, 100000.0);
  EXPECT_EQ(a->speed.average_depth, 5.0);
  // The game, its timed moves together, is the unit the speed's spread is taken from; a game
  // still going has not ended its unit yet.
  EXPECT_EQ(a->speed.timed_games, 1u);
  EXPECT_EQ(a->speed.game_nodes, 1000u);
  EXPECT_EQ(a->speed.game_time_ms, 10u);
  auto silent = Log().start({"A", "B"}).analyze("A");
  // With no timed move there is no speed and no depth at all, rather than a zero.
  EXPECT_FALSE(silent->speed.nps);
  EXPECT_FALSE(silent->speed.average_depth);
}

// The end of a drawn game, numbered as its pair.
GameEnded drawn_game_end(uint64_t game, std::string white, std::string black) {
  return GameEnded{
      game, 1, game, white, black, {GameOutcome::Draw, Termination::Repetition, {}, {}}, 4, ""};
}

// Against its opponent the anchor's speed is each side's nodes over its time, summed over the
// games in which both timed moves: not a mean of ratios, which short games would sway.
TEST(RunAnalysis, SpeedAgainstTheOpponentIsTheRatioOfSummedSearches) {
  auto a = Log()
               .start({"A", "B"})
               .add(GameStarted{1, 1, 1, "A", "B", {}, {}, VariantKind::Standard})
               .move(1, Color::White, timed(3000, 10))
               .move(1, Color::Black, timed(1000, 10))
               .move(1, Color::White, timed(1000, 30))
               .move(1, Color::Black, timed(1000, 10))
               .add(drawn_game_end(1, "A", "B"))
               .add(GameStarted{2, 1, 2, "B", "A", {}, {}, VariantKind::Standard})
               .move(2, Color::White, std::nullopt)  // an opponent that never timed a move
               .move(2, Color::Black, timed(500, 10))
               .add(drawn_game_end(2, "B", "A"))
               .add(GameStarted{3, 1, 3, "B", "A", {}, {}, VariantKind::Standard})
               .move(3, Color::White, timed(1000, 10))
               .move(3, Color::Black, timed(3000, 10))
               .add(drawn_game_end(3, "B", "A"))
               .analyze("A");
  ASSERT_TRUE(a);
  // All three games have timed anchor moves, yet only two count against the opponent, because in
  // game 2 it never timed a move.
  EXPECT_EQ(a->speed.timed_games, 3u);
  EXPECT_EQ(a->speed.relative.games, 2u);
  // Three moves a side: two each in game 1 and one each in game 3.
  EXPECT_EQ(a->speed.relative.moves, (std::array<uint64_t, 2>{3, 3}));
  // 7000 nodes in 50 ms against 3000 in 30 ms; the games' own ratios, 1 and 3, would give 1.73.
  ASSERT_TRUE(relative_speed(a->speed));
  EXPECT_DOUBLE_EQ(*relative_speed(a->speed), 1.4);
}

EvalInfo cpu_timed(uint64_t nodes, uint64_t time_ms, std::optional<uint64_t> cpu_us) {
  EvalInfo eval = timed(nodes, time_ms);
  eval.cpu_us = cpu_us;
  return eval;
}

// CPU time is summed over the moves that recorded it, apart from the wall time: the anchor's in
// each game where it has some, both sides' where both have.
TEST(RunAnalysis, CpuSpeedSumsTheMovesThatRecordedCpuTime) {
  auto a = Log()
               .start({"A", "B"})
               .add(GameStarted{1, 1, 1, "A", "B", {}, {}, VariantKind::Standard})
               .move(1, Color::White, cpu_timed(1000, 10, 2000))
               .move(1, Color::Black, cpu_timed(1000, 10, 1000))
               .move(1, Color::White, cpu_timed(1000, 10, std::nullopt))  // unread
               .move(1, Color::White, cpu_timed(1000, 0, 500))  // no wall time, yet CPU time
               .add(drawn_game_end(1, "A", "B"))
               .add(GameStarted{2, 1, 2, "B", "A", {}, {}, VariantKind::Standard})
               .move(2, Color::White, cpu_timed(1000, 10, std::nullopt))
               .move(2, Color::Black, cpu_timed(3000, 10, 3000))
               .move(2, Color::Black, cpu_timed(3000, 10, 0))  // nothing measured
               .add(drawn_game_end(2, "B", "A"))
               .analyze("A");
  ASSERT_TRUE(a);
  // Both games have anchor moves with CPU time. 5000 is the nodes and 5500 the microseconds of
  // those three moves: 2000 and 500 µs in game 1 and 3000 µs in game 2. The move with 0 µs and the
  // unread one add nothing.
  EXPECT_EQ(a->speed.cpu.games, 2u);
  EXPECT_EQ(a->speed.cpu.totals, (std::array<double, 2>{5000, 5500}));
  EXPECT_EQ(a->speed.cpu.moves, (std::array<uint64_t, 1>{3}));
  // Only game 1 has CPU time on both sides. The anchor's 2000 nodes in 2500 µs against 1000 in
  // 1000 µs give 0.8 against 1, a ratio of 0.8.
  EXPECT_EQ(a->speed.cpu_relative.games, 1u);
  EXPECT_EQ(a->speed.cpu_relative.totals, (std::array<double, 4>{2000, 2500, 1000, 1000}));
  ASSERT_TRUE(speed_of(a->speed.cpu_relative));
  EXPECT_DOUBLE_EQ(*speed_of(a->speed.cpu_relative), 0.8);
  // The wall clock's figures are as they were.
  EXPECT_EQ(a->speed.samples, 4u);
  EXPECT_EQ(a->speed.relative.games, 2u);
}

// Games lost on time are counted on both sides, and the score without them leaves out their
// games and the pairs they belong to.
TEST(RunAnalysis, TheScoreWithoutTimeLossesLeavesOutTheirGamesAndPairs) {
  Log log;
  log.start({"A", "B"});
  // Logs one game under a given pair number, with a_white putting A on White.
  const auto game = [&log](uint64_t number, uint64_t pair, bool a_white, GameResult result) {
    const std::string white = a_white ? "A" : "B";
    const std::string black = a_white ? "B" : "A";
    log.add(GameStarted{number, 1, pair, white, black, {}, {}, VariantKind::Standard});
    log.add(GameEnded{number, 1, pair, white, black, result, 40, ""});
  };
  const GameResult a_wins_as_white{GameOutcome::WhiteWins, Termination::Checkmate, {}, {}};
  const GameResult a_wins_as_black{GameOutcome::BlackWins, Termination::Checkmate, {}, {}};
  const GameResult drawn{GameOutcome::Draw, Termination::Repetition, {}, {}};
  game(1, 1, true, a_wins_as_white);
  game(2, 1, false, a_wins_as_black);
  log.add(PairCompleted{1, "A", "B", 2.0});
  // A flags as White; then a draw.
  game(3, 2, true, {GameOutcome::BlackWins, Termination::TimeForfeit, Color::White, {}});
  game(4, 2, false, drawn);
  log.add(PairCompleted{2, "A", "B", 0.5});
  // B flags as White; then a draw.
  game(5, 3, false, {GameOutcome::BlackWins, Termination::TimeForfeit, Color::White, {}});
  game(6, 3, true, drawn);
  log.add(PairCompleted{3, "B", "A", 0.5});
  auto a = log.analyze("A");
  ASSERT_TRUE(a);
  // Each side lost once on time.
  EXPECT_EQ(a->failures.time_losses, 1u);
  EXPECT_EQ(a->opponent_time_losses, 1u);
  EXPECT_EQ(a->games, 6u);
  const ScoreSample& rest = a->without_time_losses;
  // The remaining games are 1, 2, 4 and 6: two wins and two draws. The pentanomial keeps only pair
  // 1, whose 2 points fill bucket 4, so the score is 1.0 even though the draws stay in the game
  // counts.
  EXPECT_EQ(rest.games, 4u);
  EXPECT_EQ(rest.wdl, (WdlCounts{2, 0, 2}));
  ASSERT_TRUE(rest.pentanomial);
  EXPECT_EQ(rest.pentanomial->counts, (std::array<uint64_t, 5>{0, 0, 0, 0, 1}));
  EXPECT_EQ(rest.score, 1.0);
  // The full pentanomial still holds all three pairs.
  EXPECT_EQ(a->pentanomial->pairs(), 3u);
}

TEST(RunAnalysis, AResumedRunKeepsItsFirstParticipantsAndTakesTheRestFromTheLast) {
  HardwareProfile first{.fingerprint = "hw-v1-0000000000000001"};
  HardwareProfile second{.fingerprint = "hw-v1-0000000000000002"};
  auto a = Log()
               .start({"A", "B"}, "First")
               .add(RunEnvironmentCaptured{first, {}})
               .add(TournamentFinished{{}, "operator", {}})
               .add(TournamentStarted{"Second", {"B", "A"}, 11, "gauntlet", std::nullopt})
               .add(RunEnvironmentCaptured{second, {}})
               .add(TournamentFinished{{}, "completed", {}})
               .analyze("A");
  // The first pass's participants stand even though the second lists them in another order. Name,
  // format, seed, planned games, hardware and the stop come from the last pass. Started is the
  // first event's 1000 ms and updated the sixth's 1005.
  EXPECT_EQ(a->participants, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(a->event_name, "Second");
  EXPECT_EQ(a->format, "gauntlet");
  EXPECT_EQ(a->seed, 11u);
  EXPECT_FALSE(a->planned_games);
  EXPECT_EQ(a->hardware, second);
  EXPECT_TRUE(a->finished);
  EXPECT_EQ(a->stop_cause, "completed");
  EXPECT_EQ(a->started_ms, 1000);
  EXPECT_EQ(a->updated_ms, 1005);
}

// Each pass records its engines as they start, the environment growing each time: a digest seen
// again is the same engine, another one a rebuild between passes; the last name given stands. A
// digest one pass gave up leaves the run's unknown, whatever other passes read.
TEST(RunAnalysis, TheEnginesOfAllPassesAreMerged) {
  const std::string one(64, '1');
  const std::string two(64, '2');
  auto environment = [](std::vector<EngineIdentity> engines) {
    return RunEnvironmentCaptured{{}, {}, std::move(engines)};
  };
  // B keeps digest one in both passes and takes the last name. A's digest goes from one to two, so
  // it is unknown and marked varied, with the first one kept. D gave up its digest in the first
  // pass, so the later one does not count. Engines keep the order in which they first appeared.
  auto a =
      Log()
          .start({"A", "B", "C"})
          .add(RunEnvironmentCaptured{})
          .add(environment({{"B", one, "Beta 1"}}))
          .add(environment({{"B", one, "Beta 1"}, {"A", one, {}}}))
          .add(environment({{"B", one, "Beta 1"}, {"A", one, {}}, {"C", {}, "Gamma"}}))
          .add(environment(
              {{"B", one, "Beta 1"}, {"A", one, {}}, {"C", {}, "Gamma"}, {"D", {}, "Delta", true}}))
          .start({"A", "B", "C"})
          .add(environment({{"A", two, "Alpha 2"}, {"B", one, "Beta 1.1"}}))
          .add(environment({{"A", two, "Alpha 2"}, {"B", one, "Beta 1.1"}, {"D", one, {}}}))
          .analyze("A");
  ASSERT_TRUE(a);
  std::vector<RecordedEngine> expected{{"B", one, false, "Beta 1.1"},
                                       {"A", {}, true, "Alpha 2"},
                                       {"C", {}, false, "Gamma"},
                                       {"D", {}, false, "Delta", true}};
  expected[0].first_sha256 = one;
  expected[1].first_sha256 = one;
  EXPECT_EQ(a->engines, expected);
  // recorded_engine returns null for a name that no pass recorded.
  EXPECT_EQ(recorded_engine(*a, "C")->id_name, "Gamma");
  EXPECT_EQ(recorded_engine(*a, "E"), nullptr);
  std::string text;
  json::Writer w(text);
  ASSERT_TRUE(write_run_analysis_json(w, *a));
  // Unset fields and false flags write no key: C has no sha256, and only A carries sha256_varied.
  EXPECT_NE(text.find(R"("engines":[{"name":"B","sha256":")" + one +
                      R"(","id_name":"Beta 1.1"},)"
                      R"({"name":"A","id_name":"Alpha 2","sha256_varied":true},)"
                      R"({"name":"C","id_name":"Gamma"},)"
                      R"({"name":"D","id_name":"Delta","sha256_given_up":true}])"),
            std::string::npos)
      << text;
  // A log written before engines were recorded has none, and its JSON no key for them.
  auto old = Log().start({"A", "B"}).add(RunEnvironmentCaptured{}).analyze("A");
  EXPECT_TRUE(old->engines.empty());
  text.clear();
  json::Writer old_writer(text);
  ASSERT_TRUE(write_run_analysis_json(old_writer, *old));
  // With no engines the key is left out entirely, not written as an empty list.
  EXPECT_EQ(text.find("engines"), std::string::npos);
}

// Where a run read its engines' processes, the interpreter among them is the anchor's, whatever
// its command says; a pass that could not tell the program leaves the run's digest unknown. Where
// no process was read, the command tells.
TEST(RunAnalysis, TheProcessesReadNameTheInterpreter) {
  const std::string one(64, '1');
  EngineIdentity relay{"A", one, "Alpha"};
  relay.processes_read = true;
  relay.interpreter = "python3.11";
  EngineIdentity compiled{"B", one, "Beta"};
  compiled.processes_read = true;
  EngineIdentity untold{"C", {}, "Gamma"};
  untold.processes_read = true;
  untold.program_unknown = true;
  // In pass 1, A's processes showed an interpreter and B's showed none. Pass 2 could not tell C's
  // program, and pass 3's digest of it does not undo that.
  auto a = Log()
               .start({"A", "B", "C"})
               .add(RunEnvironmentCaptured{{}, {}, std::vector{relay, compiled}})
               .start({"A", "B", "C"})
               .add(RunEnvironmentCaptured{{}, {}, std::vector{untold}})
               .start({"A", "B", "C"})
               .add(RunEnvironmentCaptured{{}, {}, std::vector{EngineIdentity{"C", one, "Gamma"}}})
               .analyze("A");
  ASSERT_TRUE(a);
  EXPECT_EQ(recorded_engine(*a, "A")->interpreter, "python3.11");
  EXPECT_FALSE(recorded_engine(*a, "C")->sha256);
  EXPECT_TRUE(recorded_engine(*a, "C")->program_unknown);
  EngineConfig python;
  python.cmd = "/usr/bin/python3";
  python.args = {"engine.py"};
  EngineConfig wrapper;
  wrapper.cmd = "/usr/bin/stdbuf";
  wrapper.args = {"-oL", "/usr/bin/python3", "engine.py"};
  // A's recorded interpreter wins over a wrapper command. B's processes were read and showed none,
  // so nothing is taken from its python3 command. D has no record, so the command's program name
  // gives python3.
  EXPECT_EQ(run_interpreter(*a, wrapper), "python3.11");
  a->anchor = "B";
  EXPECT_EQ(run_interpreter(*a, python), std::nullopt);
  a->anchor = "D";
  EXPECT_EQ(run_interpreter(*a, python), "python3");
}

// An engine that could not start leaves its run open: the run stopped on that engine's failure,
// unless a later pass started again.
TEST(RunAnalysis, AFailedStartEndsThePassItFailedIn) {
  auto failed = Log()
                    .start({"A", "B"})
                    .game(1, "A", "B", GameOutcome::Draw)
                    .add(EngineError{2, "B", "start", "exited during the handshake"});
  auto a = failed.analyze("A");
  ASSERT_TRUE(a);
  // The failure records B, the 2 from the event and its message. The start failure is B's, so it
  // stops the run when B is the anchor but not when A is.
  EXPECT_EQ(a->start_failure, (LoggedStartFailure{"B", 2, "exited during the handshake", false}));
  EXPECT_TRUE(stopped_by_start_failure(*a));
  EXPECT_TRUE(cut_short(*a));
  EXPECT_FALSE(stopped_by_anchor(*a));
  EXPECT_TRUE(stopped_by_anchor(*failed.analyze("B")));
  // A crash is no start failure; a new pass starts afresh.
  auto crashed =
      Log().start({"A", "B"}).add(EngineError{2, "B", "crash", "signal 11"}).analyze("A");
  EXPECT_FALSE(crashed->start_failure);
  // start mutates failed, so this log has a new pass after the failure, which clears it.
  auto resumed = failed.start({"A", "B"}).analyze("A");
  EXPECT_FALSE(resumed->start_failure);
  EXPECT_FALSE(cut_short(*resumed));
}

TEST(RunAnalysis, ALogThatNeverStartedTakesItsIdentityFromTheConfiguration) {
  TournamentConfig config;
  config.format = FormatKind::RoundRobin;
  // With no events, the identity falls back to the name "Tournament", the configuration's format
  // in its text form, seed 0, no participants and no start time.
  auto a = Log().analyze("anyone", config);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->event_name, "Tournament");
  EXPECT_EQ(a->format, "round-robin");
  EXPECT_EQ(a->seed, 0u);
  EXPECT_TRUE(a->participants.empty());
  EXPECT_FALSE(a->started_ms);
  config.event = "Club night";
  config.seed = 5;
  // A configured event and seed are used when given.
  EXPECT_EQ(Log().analyze("x", config)->event_name, "Club night");
  EXPECT_EQ(Log().analyze("x", config)->seed, 5u);
}

TEST(RunAnalysis, AnAnchorOutsideTheParticipantsIsRefused) {
  // The anchor is matched case-sensitively: "a" is not "A", and the error lists the participants
  // and the log's path.
  auto a = Log().start({"A", "B"}).analyze("a");
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error().display(),
            "config error: anchor 'a' is not present in runs/a; its participants are 'A', 'B': "
            "pass one of them with `--anchor`");
}

}  // namespace
}  // namespace vantorelle
