// Console progress fed with synthetic event streams: the lines of a two-engine match (score
// block, pentanomial, LLR, verdict), the standings the runner publishes, voided and unterminated
// games, a tally seeded from a log, and the standings and crosstable of three participants.
#include "live/console_progress.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantorelle {
namespace {

struct Captured {
  std::string out;
  std::string err;
  std::vector<std::string> writes;  // every write to standard output, in order
};

class ConsoleFeed {
 public:
  explicit ConsoleFeed(ConsoleSettings settings, ConsoleTally seed = {})
      : console_(settings,
                 ConsoleStreams{[this](std::string_view text) {
                                  if (skipping_) return false;
                                  captured_.out += text;
                                  captured_.writes.emplace_back(text);
                                  return true;
                                },
                                [this](std::string_view text) { captured_.err += text; },
                                {}},
                 std::move(seed)) {}

  ConsoleFeed& operator<<(const Event& event) {
    console_.handle(event);
    return *this;
  }
  // The events end without the end of the tournament.
  void end_of_events() { console_.end_of_events(); }
  const Captured& captured() const { return captured_; }
  // While set, standard output skips what it is given, as a console nobody reads does.
  void skip_output(bool skipping) { skipping_ = skipping; }

 private:
  Captured captured_;
  bool skipping_ = false;
  ConsoleProgress console_;
};

TournamentStarted tournament_started(std::vector<std::string> names, std::string format = "match") {
  return TournamentStarted{"Duel", std::move(names), 7, std::move(format), std::nullopt};
}

GameStarted game_started(uint64_t game, std::string white, std::string black) {
  GameStarted e;
  e.game = game;
  e.round = 1;
  e.white = std::move(white);
  e.black = std::move(black);
  return e;
}

GameEnded game_ended(uint64_t game, std::string white, std::string black, GameOutcome outcome,
                     Termination reason) {
  GameEnded e;
  e.game = game;
  e.white = std::move(white);
  e.black = std::move(black);
  e.result = GameResult{outcome, reason, std::nullopt, std::nullopt};
  return e;
}

TournamentFinished finished(std::string cause) {
  TournamentFinished e;
  e.stop_cause = std::move(cause);
  return e;
}

enum class Verbosity { Normal, Quiet };

ConsoleSettings settings(uint32_t interval, Verbosity verbosity = Verbosity::Normal,
                         std::optional<SprtBounds> sprt = std::nullopt) {
  return ConsoleSettings{sprt, interval, verbosity == Verbosity::Quiet, std::nullopt, std::nullopt};
}

// With reversed colours Beta has White in the pair's first game, so the pair's points are Beta's;
// every figure of the block must still speak for Alpha, the first participant. The game count is
// a multiple of the interval: the block comes once, with the last pair in, as the runner publishes
// its standings after the pair (and after a second game that ended before it was recorded).
TEST(ConsoleProgress, ScoreBlockSpeaksForTheFirstParticipantOnceWithTheLastPairIn) {
  ConsoleFeed feed(settings(2, Verbosity::Normal, SprtBounds{0.0, 5.0}));
  feed << tournament_started({"Alpha", "Beta"}) << game_started(1, "Beta", "Alpha")
       << game_ended(1, "Beta", "Alpha", GameOutcome::BlackWins, Termination::Checkmate)
       << game_started(2, "Alpha", "Beta")
       << game_ended(2, "Alpha", "Beta", GameOutcome::Draw, Termination::Repetition)
       << PairCompleted{0, "Beta", "Alpha", 0.5} << SprtUpdate{2.951, -2.944, 2.944, 2}
       << StandingsSnapshot{} << finished("sprt-h1");
  EXPECT_EQ(feed.captured().out,
            "Starting match tournament \"Duel\": Alpha vs Beta (seed 7)\n"
            "Started game 1 (Beta vs Alpha)\n"
            "Finished game 1 (Beta vs Alpha): 0-1 {Black mates}\n"
            "Started game 2 (Alpha vs Beta)\n"
            "Finished game 2 (Alpha vs Beta): 1/2-1/2 {Draw by 3-fold repetition}\n"
            "Score of Alpha vs Beta: 1 - 0 - 1  [0.750] 2\n"
            "Elo difference: 190.85 +/- 0.00, LOS: 100.00 %, DrawRatio: 50.00 %\n"
            "Ptnml(0-2): [0, 0, 0, 1, 0]\n"
            "LLR: 2.95 (-2.94, 2.94) [0.00, 5.00] (logistic model)\n"
            "SPRT: H1 accepted\n");
  EXPECT_EQ(feed.captured().err, "");
}

// A resumed run's console starts from the tally of the log: its blocks count the games, pairs and
// SPRT figures of the interrupted run as well, whatever the resumed run itself adds.
TEST(ConsoleProgress, ASeededTallyCoversTheWholeTournament) {
  ConsoleTally logged;
  for (const Event& e : std::vector<Event>{
           tournament_started({"Alpha", "Beta"}),
           game_ended(1, "Alpha", "Beta", GameOutcome::WhiteWins, Termination::Checkmate),
           game_ended(2, "Beta", "Alpha", GameOutcome::Draw, Termination::Stalemate),
           PairCompleted{1, "Alpha", "Beta", 1.5}, SprtUpdate{0.5, -2.9, 2.9, 2},
           game_ended(3, "Alpha", "Beta", GameOutcome::Unterminated, Termination::Voided),
           finished("operator")}) {
    logged.count(e);
  }
  ConsoleFeed feed(settings(10, Verbosity::Quiet, SprtBounds{0.0, 5.0, EloModel::Normalized}),
                   logged);
  feed << tournament_started({"Alpha", "Beta"})
       << game_ended(3, "Alpha", "Beta", GameOutcome::BlackWins, Termination::Resignation)
       << game_ended(4, "Beta", "Alpha", GameOutcome::BlackWins, Termination::Checkmate)
       << PairCompleted{2, "Alpha", "Beta", 1.0} << SprtUpdate{0.25, -2.9, 2.9, 4}
       << finished("completed");
  const std::string& out = feed.captured().out;
  EXPECT_NE(out.find("Score of Alpha vs Beta: 2 - 1 - 1  [0.625] 4\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Ptnml(0-2): [0, 0, 1, 1, 0]\n"), std::string::npos) << out;
  EXPECT_NE(out.find("LLR: 0.25 (-2.90, 2.90) [0.00, 5.00] (normalized model)\n"),
            std::string::npos)
      << out;
}

// A score block the reader never saw (standard output skipped it) does not count as shown: the end
// of the run shows the figures.
TEST(ConsoleProgress, AScoreBlockThatWasSkippedIsShownAtTheEnd) {
  ConsoleFeed feed(settings(1, Verbosity::Quiet));
  feed << tournament_started({"Alpha", "Beta"});
  feed.skip_output(true);
  feed << game_ended(1, "Alpha", "Beta", GameOutcome::WhiteWins, Termination::Resignation)
       << StandingsSnapshot{};
  feed.skip_output(false);
  feed << finished("completed");
  EXPECT_EQ(feed.captured().out,
            "Starting match tournament \"Duel\": Alpha vs Beta (seed 7)\n"
            "Score of Alpha vs Beta: 1 - 0 - 0  [1.000] 1\n"
            "Elo difference: +inf (no game lost or drawn), LOS: 100.00 %, DrawRatio: 0.00 %\n");
}

TEST(ConsoleProgress, QuietKeepsAllButTheStartedGameLines) {
  ConsoleFeed feed(settings(1, Verbosity::Quiet));
  feed << tournament_started({"Alpha", "Beta"}) << game_started(1, "Alpha", "Beta")
       << game_ended(1, "Alpha", "Beta", GameOutcome::WhiteWins, Termination::Resignation)
       << StandingsSnapshot{};
  EXPECT_EQ(feed.captured().out,
            "Starting match tournament \"Duel\": Alpha vs Beta (seed 7)\n"
            "Finished game 1 (Alpha vs Beta): 1-0 {Black resigns}\n"
            "Score of Alpha vs Beta: 1 - 0 - 0  [1.000] 1\n"
            "Elo difference: +inf (no game lost or drawn), LOS: 100.00 %, DrawRatio: 0.00 %\n");
}

// A voided game prints nothing and counts for nothing; an unterminated one prints "*" and counts
// toward the interval but not toward the score. An even score shows as minus zero.
TEST(ConsoleProgress, VoidedUnterminatedAndEvenScores) {
  ConsoleFeed feed(settings(2));
  feed << tournament_started({"Alpha", "Beta"})
       << game_ended(1, "Alpha", "Beta", GameOutcome::Unterminated, Termination::Unterminated)
       << game_ended(2, "Beta", "Alpha", GameOutcome::Unterminated, Termination::Voided)
       << game_ended(3, "Beta", "Alpha", GameOutcome::WhiteWins, Termination::TimeForfeit)
       << StandingsSnapshot{}
       << game_ended(4, "Alpha", "Beta", GameOutcome::WhiteWins, Termination::Checkmate)
       << finished("completed");
  EXPECT_EQ(feed.captured().out,
            "Starting match tournament \"Duel\": Alpha vs Beta (seed 7)\n"
            "Finished game 1 (Alpha vs Beta): * {Unterminated}\n"
            "Finished game 3 (Beta vs Alpha): 1-0 {Black loses on time}\n"
            "Score of Alpha vs Beta: 0 - 1 - 0  [0.000] 1\n"
            "Elo difference: -inf (no game won or drawn), LOS: 0.00 %, DrawRatio: 0.00 %\n"
            "Finished game 4 (Alpha vs Beta): 1-0 {White mates}\n"
            "Score of Alpha vs Beta: 1 - 1 - 0  [0.500] 2\n"
            "Elo difference: -0.00 +/- 481.52, LOS: 50.00 %, DrawRatio: 0.00 %\n");
}

// A game decided without play tells why on its line, and the score block says how much of the
// score such games make; a game the operator adjudicated during play reads as before.
TEST(ConsoleProgress, GamesDecidedWithoutPlayShowTheirReasonAndAreCountedApart) {
  const auto forfeit = [](uint64_t game, std::string white, std::string black, GameOutcome outcome,
                          std::optional<Color> at_fault, std::string why) {
    GameEnded e = game_ended(game, std::move(white), std::move(black), outcome,
                             Termination::OperatorDecision);
    e.result.loser_at_fault = at_fault;
    e.result.detail = std::move(why);
    return e;
  };
  GameEnded adjudicated =
      game_ended(3, "Alpha", "Beta", GameOutcome::WhiteWins, Termination::OperatorDecision);
  adjudicated.plies = 40;
  adjudicated.result.detail = "arbiter";
  ConsoleFeed feed(settings(0));
  feed << tournament_started({"Alpha", "Beta"})
       << forfeit(1, "Alpha", "Beta", GameOutcome::WhiteWins, Color::Black,
                  "Beta does not support variant fischerandom\x1b[2J")
       << forfeit(2, "Beta", "Alpha", GameOutcome::BlackWins, Color::White,
                  "withdrawn after 2 engine faults (limit 2)")
       << adjudicated
       << game_ended(4, "Beta", "Alpha", GameOutcome::WhiteWins, Termination::Checkmate)
       << forfeit(5, "Alpha", "Beta", GameOutcome::Draw, std::nullopt, "both withdrawn")
       << finished("completed");
  EXPECT_EQ(feed.captured().out,
            "Starting match tournament \"Duel\": Alpha vs Beta (seed 7)\n"
            "Finished game 1 (Alpha vs Beta): 1-0 {Adjudicated by operator}, not played: Beta "
            "does not support variant fischerandom\\u{1b}[2J\n"
            "Finished game 2 (Beta vs Alpha): 0-1 {Adjudicated by operator}, not played: "
            "withdrawn after 2 engine faults (limit 2)\n"
            "Finished game 3 (Alpha vs Beta): 1-0 {Adjudicated by operator}\n"
            "Finished game 4 (Beta vs Alpha): 1-0 {White mates}\n"
            "Finished game 5 (Alpha vs Beta): 1/2-1/2 {Adjudicated by operator}, not played: both "
            "withdrawn\n"
            "Score of Alpha vs Beta: 3 - 1 - 1  [0.700] 5\n"
            "Forfeits: 2 - 0 - 1 of these 5 games were decided without play\n"
            "Elo difference: 147.19 +/- 290.04, LOS: 86.82 %, DrawRatio: 20.00 %\n");
}

// The game that decides a level knockout pair says so when it starts and ends, and a draw there
// says whom it counts for; the other games' lines stay as they are.
TEST(ConsoleProgress, AnArmageddonGameIsNamedOnItsLines) {
  GameStarted start = game_started(7, "Alpha", "Beta");
  start.armageddon = true;
  GameEnded drawn = game_ended(7, "Alpha", "Beta", GameOutcome::Draw, Termination::MaxMoves);
  drawn.armageddon = true;
  GameEnded won = game_ended(8, "Gamma", "Delta", GameOutcome::BlackWins, Termination::Checkmate);
  won.armageddon = true;
  ConsoleFeed feed(settings(0));
  feed << tournament_started({"Alpha", "Beta", "Gamma", "Delta"}, "knockout") << start << drawn
       << won << game_ended(9, "Beta", "Delta", GameOutcome::Draw, Termination::Stalemate);
  EXPECT_EQ(feed.captured().out,
            "Starting knockout tournament \"Duel\": Alpha vs Beta vs Gamma vs Delta (seed 7)\n"
            "Started game 7 (Alpha vs Beta), armageddon\n"
            "Finished game 7 (Alpha vs Beta): 1/2-1/2 {Draw by maximum game length}, armageddon: "
            "the draw counts as a win for Black\n"
            "Finished game 8 (Gamma vs Delta): 0-1 {Black mates}, armageddon\n"
            "Finished game 9 (Beta vs Delta): 1/2-1/2 {Stalemate}\n");
}

TEST(ConsoleProgress, RatingIntervalZeroPrintsOnlyTheFinalBlockAndTheVerdict) {
  struct Case {
    const char* stop_cause;
    const char* verdict;
  };
  for (const Case& c : {Case{"max-games", "SPRT: reached max games without a decision\n"},
                        Case{"sprt-h0", "SPRT: H0 accepted\n"}, Case{"operator", ""}}) {
    SCOPED_TRACE(c.stop_cause);
    ConsoleFeed feed(settings(0, Verbosity::Quiet));
    feed << tournament_started({"Alpha", "Beta"})
         << game_ended(1, "Alpha", "Beta", GameOutcome::Draw, Termination::DrawAgreement)
         << SprtUpdate{0.1, -2.9, 2.9, 1} << finished(c.stop_cause);
    // No LLR line: an SPRT was reported but none is configured.
    EXPECT_EQ(feed.captured().out,
              std::string("Starting match tournament \"Duel\": Alpha vs Beta (seed 7)\n"
                          "Finished game 1 (Alpha vs Beta): 1/2-1/2 {Draw by agreement}\n"
                          "Score of Alpha vs Beta: 0 - 0 - 1  [0.500] 1\n"
                          "Elo difference: -0.00 +/- 0.00, LOS: 50.00 %, DrawRatio: 100.00 %\n") +
                  c.verdict);
  }
}

TEST(ConsoleProgress, EngineWarningsGoToStandardError) {
  ConsoleFeed feed(settings(10));
  feed << tournament_started({"Alpha", "Beta"})
       << EngineError{3, "Beta", "crash", "exit status 11"};
  // The detail quotes the engine: its control characters must not reach the terminal raw.
  feed << EngineError{3, "Beta", "illegal-move",
                      "illegal move 'e2e4\x1b[2J\x07' \u2014 engine said: \u009b\x1b]0;t\x07"};
  EXPECT_EQ(feed.captured().err,
            "warning: engine Beta crash: exit status 11\n"
            "warning: engine Beta illegal-move: illegal move 'e2e4\\u{1b}[2J\\u{7}' \u2014 "
            "engine said: \\u{9b}\\u{1b}]0;t\\u{7}\n");
}

// Each environment a pass publishes adds one engine to the ones before: an engine whose digest
// was given up is told of once, when it is added.
TEST(ConsoleProgress, ADigestGivenUpIsToldOfOnce) {
  ConsoleFeed feed(settings(10));
  const EngineIdentity alpha{"Alpha", std::string(64, 'a'), "Alpha 1"};
  const EngineIdentity beta{"Beta", std::nullopt, "Beta 2", true};
  const EngineIdentity gamma{"Gamma", std::nullopt, "Gamma 3"};
  auto environment = [](std::vector<EngineIdentity> engines) {
    return RunEnvironmentCaptured{{}, {}, std::move(engines)};
  };
  feed << tournament_started({"Alpha", "Beta", "Gamma"}) << RunEnvironmentCaptured{}
       << environment({alpha}) << environment({alpha, beta}) << environment({alpha, beta, gamma});
  EXPECT_EQ(feed.captured().err,
            "warning: engine Beta: the digest of its program was given up when the run ended; "
            "its binary is recorded as unknown\n");
}

// Every game slot that tries to start an engine that cannot start reports it: the console tells
// it once an engine (whatever the slots' words), and goes on telling each engine's faults in play.
TEST(ConsoleProgress, AnEngineThatCannotStartIsToldOfOnce) {
  ConsoleFeed feed(settings(10));
  feed << tournament_started({"Alpha", "Beta", "Gamma"})
       << EngineError{1, "Beta", "crash", "exit status 11"}
       << EngineError{2, "Beta", "crash", "exit status 11"}
       << EngineError{3, "Beta", "restart", "engine 'Beta': exited"}
       << EngineError{4, "Beta", "restart", "engine 'Beta': exited"}
       << EngineError{5, "Gamma", "start", "engine 'Gamma': no uciok came, and it wrote nothing"}
       << EngineError{6, "Gamma", "start", "engine 'Gamma': no uciok came, and its only line is"};
  EXPECT_EQ(feed.captured().err,
            "warning: engine Beta crash: exit status 11\n"
            "warning: engine Beta crash: exit status 11\n"
            "warning: engine Beta restart: engine 'Beta': exited\n"
            "warning: engine Gamma start: engine 'Gamma': no uciok came, and it wrote nothing\n");
}

// A translated line names its own option where an engine slow to start would be told of a key,
// and one without such an option says what to do in place of raising the key.
TEST(ConsoleProgress, AStartFailureNamesTheOptionThatGivesMoreTime) {
  const std::string detail =
      "did not finish its UCI handshake within `start-timeout` (10000 ms): no uciok came; if it "
      "is slow to start, raise `start-timeout`";
  const std::string pong =
      "timeout waiting for pong within `start-timeout` (35000 ms); if it is slow to answer, raise "
      "`start-timeout`";
  ConsoleSettings line = settings(10);
  line.slow_start_option = "`-startup-ms`";
  ConsoleFeed feed(line);
  feed << tournament_started({"Alpha", "Beta"}) << EngineError{1, "Beta", "start", detail}
       << EngineError{2, "Alpha", "crash", "raise `start-timeout`"};
  EXPECT_EQ(feed.captured().err,
            "warning: engine Beta start: did not finish its UCI handshake within `-startup-ms` "
            "(10000 ms): no uciok came; if it is slow to start, raise `-startup-ms`\n"
            "warning: engine Alpha crash: raise `start-timeout`\n");

  ConsoleSettings without = settings(10);
  without.slow_start_advice = "set `start-timeout` in a specification";
  ConsoleFeed told(without);
  told << tournament_started({"Alpha", "Beta"}) << EngineError{1, "Beta", "start", detail}
       << EngineError{2, "Alpha", "restart", pong};
  EXPECT_EQ(told.captured().err,
            "warning: engine Beta start: did not finish its UCI handshake within `start-timeout` "
            "(10000 ms): no uciok came; if it is slow to start, set `start-timeout` in a "
            "specification\n"
            "warning: engine Alpha restart: timeout waiting for pong within `start-timeout` "
            "(35000 ms); if it is slow to answer, set `start-timeout` in a specification\n");
}

// The event name is the user's free text: an ESC or BEL in it must not reach the terminal raw.
TEST(ConsoleProgress, TheEventNameIsShownWithItsControlsEscaped) {
  ConsoleFeed feed(settings(10));
  feed << TournamentStarted{"Cup\x1b[2J\x07 2026", {"Alpha", "Beta"}, 7, "match", std::nullopt};
  EXPECT_EQ(feed.captured().out,
            "Starting match tournament \"Cup\\u{1b}[2J\\u{7} 2026\": Alpha vs Beta (seed 7)\n");
}

StandingRow row(std::string name, double points, uint64_t w, uint64_t l, uint64_t d,
                std::optional<double> elo) {
  StandingRow r;
  r.name = std::move(name);
  r.points = points;
  r.games = w + l + d;
  r.wins = w;
  r.losses = l;
  r.draws = d;
  r.elo = elo;
  return r;
}

// Columns line up by what a terminal shows: "Émile" is five columns in six bytes, "李小龍" six
// columns in nine; a name longer than the field pushes its row and is cut in the crosstable.
TEST(ConsoleProgress, StandingsAndCrosstableOfThreeAlignByDisplayedWidth) {
  const std::string long_name = "Stockfish Development Build 17";
  ConsoleFeed feed(settings(10, Verbosity::Quiet));
  TournamentFinished end = finished("completed");
  end.standings = {row(long_name, 3.0, 3, 0, 1, 120.5), row("Émile", 2.0, 1, 1, 2, -10.34),
                   row("李小龍", 1.0, 0, 3, 1, std::nullopt)};
  end.crosstable.names = {long_name, "Émile", "李小龍"};
  end.crosstable.cells = {{0, 1, 1, 0, 1, 1.5}, {0, 2, 2, 0, 0, 2.0}, {1, 0, 0, 1, 1, 0.5},
                          {1, 2, 1, 0, 1, 1.5}, {2, 0, 0, 2, 0, 0.0}, {2, 1, 0, 1, 1, 0.5}};
  feed << tournament_started({long_name, "Émile", "李小龍"}, "round-robin")
       << StandingsSnapshot{{row("Émile", 0.5, 0, 0, 1, std::nullopt)}}
       << game_started(2, "Émile", "李小龍") << end;
  EXPECT_EQ(feed.captured().out,
            "Starting round-robin tournament \"Duel\": Stockfish Development Build 17 vs Émile vs "
            "李小龍 (seed 7)\n"
            "Émile                       0.5/1     (+0 -0 =1)\n"
            "Stockfish Development Build 17    3.0/4     (+3 -0 =1)  elo +120.5\n"
            "Émile                       2.0/4     (+1 -1 =2)  elo -10.3\n"
            "李小龍                      1.0/4     (+0 -3 =1)\n"
            "\n"
            "                         (1)        (2)        (3)    \n"
            "Stockfish Developmen      ·      +1 -0 =1   +2 -0 =0    (1)\n"
            "Émile                 +0 -1 =1       ·      +1 -0 =1    (2)\n"
            "李小龍                +0 -2 =0   +0 -1 =1       ·       (3)\n");
}

// Forfeits are counted in the results and, apart, at the end of a row; a crosstable cell holding
// some is marked, and a line under the table counts them for each such pair, from the first side.
TEST(ConsoleProgress, StandingsAndCrosstableCountForfeitsApart) {
  ConsoleFeed feed(settings(10));
  TournamentFinished end = finished("completed");
  end.standings = {row("Alpha", 4.0, 4, 0, 0, 401.6), row("Beta", 2.0, 2, 2, 0, 0.0),
                   row("Gamma", 0.0, 0, 4, 0, -401.6)};
  end.standings[0].forfeits = {2, 0, 0};
  end.standings[2].forfeits = {0, 2, 0};
  end.crosstable.names = {"Alpha", "Beta", "Gamma"};
  end.crosstable.cells = {
      {0, 1, 2, 0, 0, 2.0}, {0, 2, 2, 0, 0, 2.0, {2, 0, 0}}, {1, 0, 0, 2, 0, 0.0},
      {1, 2, 2, 0, 0, 2.0}, {2, 0, 0, 2, 0, 0.0, {0, 2, 0}}, {2, 1, 0, 2, 0, 0.0}};
  feed << tournament_started({"Alpha", "Beta", "Gamma"}, "round-robin") << end;
  EXPECT_EQ(feed.captured().out,
            "Starting round-robin tournament \"Duel\": Alpha vs Beta vs Gamma (seed 7)\n"
            "Alpha                       4.0/4     (+4 -0 =0)  elo +401.6  forfeits +2 -0 =0\n"
            "Beta                        2.0/4     (+2 -2 =0)  elo +0.0\n"
            "Gamma                       0.0/4     (+0 -4 =0)  elo -401.6  forfeits +0 -2 =0\n"
            "\n"
            "          (1)        (2)        (3)    \n"
            "Alpha      ·      +2 -0 =0   +2 -0 =0*   (1)\n"
            "Beta   +0 -2 =0       ·      +2 -0 =0    (2)\n"
            "Gamma  +0 -2 =0*  +0 -2 =0       ·       (3)\n"
            "* Alpha vs Gamma: 2 - 0 - 0 of these 2 games were decided without play\n");
}

ConsoleSettings knockout_settings(uint32_t interval, Verbosity verbosity = Verbosity::Normal) {
  ConsoleSettings knockout = settings(interval, verbosity);
  knockout.knockout = true;
  return knockout;
}

// A knockout's armageddon draws are Black's wins in the rows and cells, counted apart at the end of
// a row and under the crosstable, naming who won them; the encounters decided follow, each with
// what settled it (a bye, a tie-break stage), and the winner of the completed knockout.
TEST(ConsoleProgress, AKnockoutTableCountsArmageddonDrawsAsWinsAndSaysWhoWentThrough) {
  TournamentFinished end = finished("completed");
  end.standings = {row("C", 2.5, 1, 1, 3, std::nullopt), row("B", 1.5, 0, 1, 3, std::nullopt),
                   row("A", 1.0, 1, 0, 0, std::nullopt)};
  end.standings[0].armageddon_draws = {.won = 1, .lost = 0};
  end.standings[1].armageddon_draws = {.won = 0, .lost = 1};
  end.crosstable.names = {"A", "B", "C"};
  end.crosstable.cells = {{0, 2, 1, 0, 0, 1.0},
                          {1, 2, 0, 1, 3, 1.5, {}, {.won = 0, .lost = 1}},
                          {2, 0, 0, 1, 0, 0.0},
                          {2, 1, 1, 0, 3, 2.5, {}, {.won = 1, .lost = 0}}};
  end.crosstable.decided = {{1, 0, 0, DecidedBy::Bye}, {1, 2, 1, DecidedBy::Armageddon}, {2, 0, 2}};
  const std::string table =
      "C                           2.5/5     (+1 -1 =3)  armageddon draws +1 -0\n"
      "B                           1.5/4     (+0 -1 =3)  armageddon draws +0 -1\n"
      "A                           1.0/1     (+1 -0 =0)\n"
      "\n"
      "      (1)        (2)        (3)    \n"
      "A      \u00b7          \u00b7      +1 -0 =0    (1)\n"
      "B      \u00b7          \u00b7      +0 -1 =3\u2020   (2)\n"
      "C  +0 -1 =0   +1 -0 =3\u2020      \u00b7       (3)\n"
      "\u2020 B vs C: 1 of these 4 games was an armageddon draw, won by C as Black\n"
      "Round 1: A went through with a bye\n"
      "Round 1: C went through against B in the armageddon game, 2.5 - 1.5\n"
      "Round 2: A went through against C, 1.0 - 0.0\n";
  ConsoleFeed feed(knockout_settings(10));
  feed << tournament_started({"A", "B", "C"}, "knockout") << end;
  EXPECT_EQ(feed.captured().out, "Starting knockout tournament \"Duel\": A vs B vs C (seed 7)\n" +
                                     table + "Winner: A\n");
  // A knockout stopped short names no winner.
  ConsoleFeed stopped(knockout_settings(10));
  end.stop_cause = "engine-failure";
  stopped << tournament_started({"A", "B", "C"}, "knockout") << end;
  EXPECT_EQ(stopped.captured().out,
            "Starting knockout tournament \"Duel\": A vs B vs C (seed 7)\n" + table);
}

// A two-engine knockout's score block counts its drawn armageddon game as Black's win, as the
// points do, and says so. Its tie-break matches follow level scores, so their pairs are level by
// the rule: no Elo figure stands beside the score, only the draw ratio, and the winner is named.
TEST(ConsoleProgress, ATwoEngineKnockoutScoreBlockAgreesWithItsPoints) {
  GameEnded drawn = game_ended(7, "Alpha", "Beta", GameOutcome::Draw, Termination::MaxMoves);
  drawn.armageddon = true;
  TournamentFinished end = finished("completed");
  end.standings = {row("Beta", 4.0, 1, 0, 6, std::nullopt),
                   row("Alpha", 3.0, 0, 1, 6, std::nullopt)};
  end.standings[0].armageddon_draws = {.won = 1, .lost = 0};
  end.standings[1].armageddon_draws = {.won = 0, .lost = 1};
  end.crosstable.names = {"Alpha", "Beta"};
  end.crosstable.cells = {{0, 1, 0, 1, 6, 3.0, {}, {.won = 0, .lost = 1}},
                          {1, 0, 1, 0, 6, 4.0, {}, {.won = 1, .lost = 0}}};
  end.crosstable.decided = {{1, 1, 0, DecidedBy::Armageddon}};
  // The tally of the games' ends, and the runner's standings that replace it, agree.
  ConsoleTally counted;
  counted.count(tournament_started({"Alpha", "Beta"}, "knockout"));
  counted.count(drawn);
  EXPECT_EQ(counted.match.losses, 1u);
  EXPECT_EQ(counted.match.draws, 0u);
  EXPECT_EQ(counted.match.armageddon_draws, (ArmageddonDraws{.won = 0, .lost = 1}));
  ConsoleFeed feed(knockout_settings(0, Verbosity::Quiet));
  feed << tournament_started({"Alpha", "Beta"}, "knockout");
  // The regular match and both tie-break matches ended level: three pairs of one point each.
  for (uint64_t pair = 1; pair <= 3; ++pair) feed << PairCompleted{pair, "Alpha", "Beta", 1.0};
  feed << end;
  EXPECT_EQ(feed.captured().out,
            "Starting knockout tournament \"Duel\": Alpha vs Beta (seed 7)\n"
            "Score of Alpha vs Beta: 0 - 1 - 6  [0.429] 7\n"
            "Armageddon: 1 of these 7 games was an armageddon draw, won by Beta as Black\n"
            "DrawRatio: 85.71 %\n"
            "Round 1: Beta went through against Alpha in the armageddon game, 4.0 - 3.0\n"
            "Winner: Beta\n");
}

// Every way an encounter is settled is named, and armageddon draws won by both sides are counted
// for each.
TEST(ConsoleProgress, KnockoutLinesNameWhatSettledEachEncounter) {
  Crosstable table;
  table.names = {"A", "B", "C", "D"};
  table.cells = {{0, 1, 2, 1, 2, 3.0, {}, {.won = 1, .lost = 1}},
                 {1, 0, 1, 2, 2, 2.0, {}, {.won = 1, .lost = 1}},
                 {2, 3, 6, 5, 11, 11.5},
                 {3, 2, 5, 6, 11, 10.5}};
  table.decided = {{1, 0, 1, DecidedBy::FirstTieBreakMatch},
                   {1, 0, 1, DecidedBy::SecondTieBreakMatch},
                   {1, 2, 3, DecidedBy::ExtraGames, 1},
                   {1, 2, 3, DecidedBy::ExtraGames, 20},
                   {2, 3, 3, DecidedBy::Bye}};
  EXPECT_EQ(decided_encounter_lines(table),
            "Round 1: A went through against B in the first tie-break match, 3.0 - 2.0\n"
            "Round 1: A went through against B in the second tie-break match, 3.0 - 2.0\n"
            "Round 1: C went through against D after 1 extra game, 11.5 - 10.5\n"
            "Round 1: C went through against D after 20 extra games, 11.5 - 10.5\n"
            "Round 2: D went through with a bye\n");
  // The last encounter played is the final: a bye is none.
  EXPECT_EQ(knockout_winner_line(table), "Winner: C\n");
  table.cells[2].points = table.cells[3].points = 11.0;
  EXPECT_EQ(decided_encounter_lines(Crosstable{table.names, table.cells, {table.decided[3]}}),
            "Round 1: C went through against D after 20 extra games, 11.0 - 11.0, still level: "
            "the upper slot goes through\n");
  EXPECT_NE(crosstable_lines(table).find("\u2020 A vs B: 2 of these 5 games were armageddon "
                                         "draws, each won by Black: A 1, B 1\n"),
            std::string::npos);
}

// With two participants the rows and the crosstable the events carry are not printed; with one the
// final rows are, but no crosstable.
TEST(ConsoleProgress, StandingsOnlyForOtherThanTwoParticipants) {
  TournamentFinished end = finished("completed");
  end.standings = {row("Solo", 0.0, 0, 0, 0, std::nullopt)};
  end.crosstable.names = {"Solo"};
  end.crosstable.cells = {{0, 0, 0, 0, 0, 0.0}};
  ConsoleFeed one(settings(10));
  one << tournament_started({"Solo"}) << StandingsSnapshot{end.standings} << end;
  EXPECT_EQ(one.captured().out,
            "Starting match tournament \"Duel\": Solo (seed 7)\n"
            "Solo                        0.0/0     (+0 -0 =0)\n");
  ConsoleFeed two(settings(10));
  two << tournament_started({"Alpha", "Beta"}) << StandingsSnapshot{end.standings} << end;
  EXPECT_EQ(two.captured().out, "Starting match tournament \"Duel\": Alpha vs Beta (seed 7)\n");
}

// Two games end before the runner records either (two workers): each block shows the games the
// standings published with it count, not the games that ended, and the pair it has in; the second
// game is recorded first. The final figures equal the last block's, which therefore stands once.
TEST(ConsoleProgress, EachScoreBlockShowsTheGamesRecordedWhenItsStandingsCame) {
  const auto standings = [](uint64_t w, uint64_t l, uint64_t d) {
    return std::vector<StandingRow>{row("Beta", static_cast<double>(l) + 0.5 * d, l, w, d, {}),
                                    row("Alpha", static_cast<double>(w) + 0.5 * d, w, l, d, {})};
  };
  ConsoleFeed feed(settings(1, Verbosity::Quiet));
  TournamentFinished end = finished("completed");
  end.standings = standings(1, 0, 1);
  feed << tournament_started({"Alpha", "Beta"})
       << game_ended(1, "Alpha", "Beta", GameOutcome::WhiteWins, Termination::Checkmate)
       << game_ended(2, "Beta", "Alpha", GameOutcome::Draw, Termination::Stalemate)
       << StandingsSnapshot{standings(0, 0, 1)} << PairCompleted{1, "Alpha", "Beta", 1.5}
       << StandingsSnapshot{standings(1, 0, 1)} << end;
  EXPECT_EQ(feed.captured().out,
            "Starting match tournament \"Duel\": Alpha vs Beta (seed 7)\n"
            "Finished game 1 (Alpha vs Beta): 1-0 {White mates}\n"
            "Finished game 2 (Beta vs Alpha): 1/2-1/2 {Stalemate}\n"
            "Score of Alpha vs Beta: 0 - 0 - 1  [0.500] 1\n"
            "Elo difference: -0.00 +/- 0.00, LOS: 50.00 %, DrawRatio: 100.00 %\n"
            "Score of Alpha vs Beta: 1 - 0 - 1  [0.750] 2\n"
            "Elo difference: 190.85 +/- 0.00, LOS: 100.00 %, DrawRatio: 50.00 %\n"
            "Ptnml(0-2): [0, 0, 0, 1, 0]\n");
}

// Standings are shown once another game starts or ends after them; those of the run's last game
// are the final ones, which follow ranked and rated, so they stand once, whether the format fixes
// its games (a round robin), the results decide them (a knockout) or the schedule is given, and
// also when the operator pauses the run. Events that end without the end of the tournament (a
// failed run) show the standings still held back.
TEST(ConsoleProgress, TheStandingsOfTheLastGameArePrintedOnceInEveryFormat) {
  const StandingsSnapshot after_one{{row("Alpha", 1.0, 1, 0, 0, std::nullopt),
                                     row("Beta", 0.0, 0, 1, 0, std::nullopt),
                                     row("Gamma", 0.0, 0, 0, 0, std::nullopt)}};
  const StandingsSnapshot after_two{{row("Alpha", 2.0, 2, 0, 0, std::nullopt),
                                     row("Beta", 0.0, 0, 1, 0, std::nullopt),
                                     row("Gamma", 0.0, 0, 1, 0, std::nullopt)}};
  const struct {
    const char* format;
    std::optional<uint64_t> planned;
    const char* stop_cause;
  } cases[] = {
      {"round-robin", 2, "completed"},
      {"knockout", std::nullopt, "completed"},
      {"scheduled", std::nullopt, "completed"},
      {"swiss", 6, "operator"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    TournamentFinished end = finished(c.stop_cause);
    end.standings = {row("Alpha", 2.0, 2, 0, 0, 300.0), row("Beta", 0.0, 0, 1, 0, -150.0),
                     row("Gamma", 0.0, 0, 1, 0, -150.0)};
    for (const bool ended : {true, false}) {
      ConsoleFeed feed(settings(1, Verbosity::Quiet));
      feed << TournamentStarted{"Duel", {"Alpha", "Beta", "Gamma"}, 7, c.format, c.planned}
           << game_ended(1, "Alpha", "Beta", GameOutcome::WhiteWins, Termination::Checkmate)
           << after_one
           << game_ended(2, "Alpha", "Gamma", GameOutcome::WhiteWins, Termination::Checkmate)
           << after_two;
      const std::string shown = std::string("Starting ") + c.format +
                                " tournament \"Duel\": Alpha vs Beta vs Gamma (seed 7)\n"
                                "Finished game 1 (Alpha vs Beta): 1-0 {White mates}\n"
                                "Alpha                       1.0/1     (+1 -0 =0)\n"
                                "Beta                        0.0/1     (+0 -1 =0)\n"
                                "Gamma                       0.0/0     (+0 -0 =0)\n"
                                "Finished game 2 (Alpha vs Gamma): 1-0 {White mates}\n";
      if (ended) {
        feed << end;
        EXPECT_EQ(feed.captured().out,
                  shown +
                      "Alpha                       2.0/2     (+2 -0 =0)  elo +300.0\n"
                      "Beta                        0.0/1     (+0 -1 =0)  elo -150.0\n"
                      "Gamma                       0.0/1     (+0 -1 =0)  elo -150.0\n");
      } else {
        feed.end_of_events();
        EXPECT_EQ(feed.captured().out, shown +
                                           "Alpha                       2.0/2     (+2 -0 =0)\n"
                                           "Beta                        0.0/1     (+0 -1 =0)\n"
                                           "Gamma                       0.0/1     (+0 -1 =0)\n");
      }
    }
  }
}

// The runner publishes standings apart from the games: standings that follow one another without
// a game between (a bye came) are each shown, but a game's end is announced before the runner
// records it, so standings can come after the end of a game they do not hold yet. Those are left
// out: under that game's line they would show it unplayed.
TEST(ConsoleProgress, StandingsAreShownOnlyWhenTheyHoldEveryGameShownAboveThem) {
  ConsoleFeed feed(settings(1, Verbosity::Quiet));
  feed << TournamentStarted{"Duel", {"Alpha", "Beta", "Gamma"}, 7, "knockout", std::nullopt}
       << game_ended(1, "Alpha", "Beta", GameOutcome::WhiteWins, Termination::Checkmate)
       << StandingsSnapshot{{row("Alpha", 1.0, 1, 0, 0, std::nullopt),
                             row("Beta", 0.0, 0, 1, 0, std::nullopt)}}
       << StandingsSnapshot{{row("Alpha", 1.0, 1, 0, 0, std::nullopt),
                             row("Gamma", 1.0, 0, 0, 0, std::nullopt),
                             row("Beta", 0.0, 0, 1, 0, std::nullopt)}}
       << game_ended(2, "Alpha", "Gamma", GameOutcome::WhiteWins, Termination::Checkmate)
       << game_ended(3, "Beta", "Gamma", GameOutcome::Draw, Termination::Stalemate)
       << StandingsSnapshot{{row("Alpha", 2.0, 2, 0, 0, std::nullopt),
                             row("Gamma", 1.0, 0, 1, 0, std::nullopt),
                             row("Beta", 0.0, 0, 1, 0, std::nullopt)}}
       << StandingsSnapshot{{row("Alpha", 2.0, 2, 0, 0, std::nullopt),
                             row("Gamma", 1.5, 0, 1, 1, std::nullopt),
                             row("Beta", 0.5, 0, 1, 1, std::nullopt)}}
       << game_ended(4, "Alpha", "Beta", GameOutcome::Draw, Termination::Stalemate);
  EXPECT_EQ(feed.captured().out,
            "Starting knockout tournament \"Duel\": Alpha vs Beta vs Gamma (seed 7)\n"
            "Finished game 1 (Alpha vs Beta): 1-0 {White mates}\n"
            "Alpha                       1.0/1     (+1 -0 =0)\n"
            "Beta                        0.0/1     (+0 -1 =0)\n"
            "Alpha                       1.0/1     (+1 -0 =0)\n"
            "Gamma                       1.0/0     (+0 -0 =0)\n"
            "Beta                        0.0/1     (+0 -1 =0)\n"
            "Finished game 2 (Alpha vs Gamma): 1-0 {White mates}\n"
            "Finished game 3 (Beta vs Gamma): 1/2-1/2 {Stalemate}\n"
            "Alpha                       2.0/2     (+2 -0 =0)\n"
            "Gamma                       1.5/2     (+0 -1 =1)\n"
            "Beta                        0.5/2     (+0 -1 =1)\n"
            "Finished game 4 (Alpha vs Beta): 1/2-1/2 {Stalemate}\n");
}

// A paused run ends with the standings as they are: players who have not played yet have no
// rating, and no tie-break line says why one of them stands above another.
TEST(ConsoleProgress, APauseSaysNothingOfPlayersWhoHaveNotPlayed) {
  const auto ranked = [](StandingRow r, uint32_t rank, double pairing_number) {
    r.rank = rank;
    r.tie_breaks.push_back({TieBreakCriterion::TournamentPairingNumber, pairing_number});
    return r;
  };
  TournamentFinished end = finished("operator");
  end.standings = {
      ranked(row("Alpha", 0.5, 0, 0, 1, 0.0), 1, 1), ranked(row("Delta", 0.5, 0, 0, 1, 0.0), 2, 4),
      ranked(row("Beta", 0.0, 0, 0, 0, 0.0), 3, 2), ranked(row("Gamma", 0.0, 0, 0, 0, 0.0), 4, 3)};
  ConsoleFeed feed(settings(10, Verbosity::Quiet));
  feed << tournament_started({"Alpha", "Beta", "Gamma", "Delta"}, "round-robin")
       << game_ended(1, "Alpha", "Delta", GameOutcome::Draw, Termination::Stalemate) << end;
  EXPECT_EQ(feed.captured().out,
            "Starting round-robin tournament \"Duel\": Alpha vs Beta vs Gamma vs Delta (seed 7)\n"
            "Finished game 1 (Alpha vs Delta): 1/2-1/2 {Stalemate}\n"
            "Alpha                       0.5/1     (+0 -0 =1)  elo +0.0\n"
            "Delta                       0.5/1     (+0 -0 =1)  elo +0.0\n"
            "Beta                        0.0/0     (+0 -0 =0)\n"
            "Gamma                       0.0/0     (+0 -0 =0)\n"
            "Alpha is placed above Delta on 0.5 points by tournament-pairing-number: 1 to 4\n");
}

// The run ends with one line: how it ended (or that it is paused), its games played of those
// planned (or played alone when the schedule does not fix them) and where its PGN and log are.
// A PGN no game went into (every game a crash lost, left out of it) is not named, whatever the
// games of a seeded tally say; a console of no run directory has no such line.
TEST(ConsoleProgress, TheRunEndsWithHowItEndedAndWhereItsFilesAre) {
  struct Case {
    std::string stop_cause;
    std::optional<uint64_t> planned;
    std::optional<std::string> pgn;
    std::optional<std::string> log;
    Termination reason;          // of the three games
    bool crash_losses_recorded;  // `pgn-crashes`
    uint64_t logged_pgn_games;   // of the seed: what the PGN took before a resume
    std::string last;
  };
  const std::string pgn = "/runs/games.pgn";
  const std::string log = "out/events.jsonl";
  const auto mate = Termination::Checkmate;
  const auto crash = Termination::EngineCrash;
  const std::vector<Case> cases = {
      {"completed", 3, pgn, log, mate, false, 0,
       "Tournament completed: 3 of 3 games played; PGN in /runs/games.pgn; log in "
       "out/events.jsonl\n"},
      {"completed", std::nullopt, std::nullopt, log, mate, true, 0,
       "Tournament completed: 3 games played; log in out/events.jsonl\n"},
      {"engine-failure", 30, std::nullopt, log, mate, true, 0,
       "Tournament ended (engine-failure): 3 of 30 games played; log in out/events.jsonl\n"},
      {"operator", 30, pgn, log, mate, true, 0,
       "Tournament paused: 3 of 30 games played; PGN in /runs/games.pgn; log in "
       "out/events.jsonl\n"},
      {"completed", 3, pgn, log, crash, true, 0,
       "Tournament completed: 3 of 3 games played; PGN in /runs/games.pgn; log in "
       "out/events.jsonl\n"},
      {"completed", 3, pgn, log, crash, false, 0,
       "Tournament completed: 3 of 3 games played; log in out/events.jsonl\n"},
      {"completed", 3, pgn, log, crash, false, 1,
       "Tournament completed: 3 of 3 games played; PGN in /runs/games.pgn; log in "
       "out/events.jsonl\n"},
      {"completed", 3, pgn, std::nullopt, mate, true, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stop_cause + " " + c.last);
    ConsoleSettings with_files = settings(10);
    with_files.pgn = c.pgn;
    with_files.log = c.log;
    with_files.crash_losses_recorded = c.crash_losses_recorded;
    ConsoleTally seed;
    seed.pgn_games = c.logged_pgn_games;
    ConsoleFeed feed(with_files, seed);
    TournamentFinished end = finished(c.stop_cause);
    end.standings = {row("Alpha", 2.0, 2, 0, 0, 300.0), row("Beta", 1.0, 1, 1, 0, 0.0),
                     row("Gamma", 0.0, 0, 2, 0, -300.0)};
    feed << TournamentStarted{"Duel", {"Alpha", "Beta", "Gamma"}, 7, "round-robin", c.planned};
    for (uint64_t game : {1u, 2u, 3u}) {
      feed << game_ended(game, "Alpha", "Gamma", GameOutcome::WhiteWins, c.reason);
    }
    feed << end;
    const std::string& out = feed.captured().out;
    const std::string expected =
        "Gamma                       0.0/2     (+0 -2 =0)  elo -300.0\n" + c.last;
    EXPECT_TRUE(out.ends_with(expected)) << out;
  }
}

// A game that `maxmoves` ended within its opening was never played by its engines: the end of the
// run counts such games, and a game an engine moved in is not one of them. Openings that are
// positions have no moves `plies` could cut, and are told to count from where they stand.
TEST(ConsoleProgress, GamesEndedByMaxmovesWithinTheirOpeningAreCountedAtTheEnd) {
  for (const bool positions : {false, true}) {
    SCOPED_TRACE(positions);
    ConsoleSettings with_log = settings(10);
    with_log.log = "out/events.jsonl";
    with_log.opening_positions = positions;
    ConsoleFeed feed(with_log);
    feed << tournament_started({"Alpha", "Beta"});
    for (uint64_t game : {1u, 2u}) {
      GameStarted start = game_started(game, "Alpha", "Beta");
      start.opening = OpeningInfo{0, "book.pgn", std::nullopt, "e4 e5 Nf3 Nc6 Bb5 a6"};
      GameEnded end = game_ended(game, "Alpha", "Beta", GameOutcome::Draw, Termination::MaxMoves);
      end.plies = game == 1 ? 6 : 7;  // in game 2 White's engine moved once
      feed << start << end;
    }
    feed << finished("completed");
    const std::string remedy =
        positions ? "count each game's length from its opening position with `maxmoves-count = "
                    "\"game-plies\"`"
                  : "shorten the openings with `plies` in `[openings]`";
    EXPECT_NE(feed.captured().out.find(
                  "1 game(s) reached `maxmoves` within their opening and ended before either "
                  "engine moved: raise `maxmoves`, or " +
                  remedy + "\nTournament completed: "),
              std::string::npos)
        << feed.captured().out;
  }
}

// Games lost on time are counted per engine at the end, in a match as in a tournament; where a
// tie-break parted players level on points, the first criterion on which they differ is shown,
// and players who share their place get no such line.
TEST(ConsoleProgress, TimeLossesAndThePlacesATieBreakDecidedAreShown) {
  const auto ranked = [](StandingRow r, uint32_t rank, std::vector<double> values) {
    r.rank = rank;
    const TieBreakCriterion order[] = {TieBreakCriterion::DirectEncounter,
                                       TieBreakCriterion::SonnebornBerger};
    for (size_t i = 0; i < values.size(); ++i) r.tie_breaks.push_back({order[i], values[i]});
    return r;
  };
  TournamentFinished end = finished("completed");
  end.standings = {ranked(row("Alpha", 2.5, 2, 1, 1, 50.0), 1, {0.5, 4.75}),
                   ranked(row("Beta", 2.5, 2, 1, 1, 40.0), 2, {0.5, 3.5}),
                   ranked(row("Gamma", 1.5, 1, 2, 1, -45.0), 3, {0.0, 2.0}),
                   ranked(row("Delta", 1.5, 1, 2, 1, -45.0), 3, {0.0, 2.0})};
  end.standings[2].shared_rank = end.standings[3].shared_rank = true;
  end.standings[1].time_losses = 2;
  end.standings[3].time_losses = 1;
  ConsoleFeed four(settings(10));
  four << tournament_started({"Alpha", "Beta", "Gamma", "Delta"}, "round-robin") << end;
  EXPECT_EQ(four.captured().out,
            "Starting round-robin tournament \"Duel\": Alpha vs Beta vs Gamma vs Delta (seed 7)\n"
            "Alpha                       2.5/4     (+2 -1 =1)  elo +50.0\n"
            "Beta                        2.5/4     (+2 -1 =1)  elo +40.0\n"
            "Gamma                       1.5/4     (+1 -2 =1)  elo -45.0\n"
            "Delta                       1.5/4     (+1 -2 =1)  elo -45.0\n"
            "Alpha is placed above Beta on 2.5 points by sonneborn-berger: 4.75 to 3.5\n"
            "Games lost on time: Beta 2, Delta 1\n");

  TournamentFinished match = finished("completed");
  match.standings = {row("Alpha", 1.0, 1, 0, 0, std::nullopt),
                     row("Beta", 0.0, 0, 1, 0, std::nullopt)};
  match.standings[1].time_losses = 1;
  ConsoleFeed two(settings(0));
  two << tournament_started({"Alpha", "Beta"})
      << game_ended(1, "Alpha", "Beta", GameOutcome::WhiteWins, Termination::TimeForfeit) << match;
  EXPECT_TRUE(two.captured().out.ends_with("DrawRatio: 0.00 %\nGames lost on time: Beta 1\n"))
      << two.captured().out;
}

// A move of `side` in `game` whose search took `ms` on the clock and `cpu_us` of CPU.
MovePlayed searched_move(uint64_t game, Color side, uint64_t ms, uint64_t cpu_us) {
  MovePlayed move;
  move.game = game;
  move.side = side;
  move.ms_used = ms;
  move.eval = EvalInfo{};
  move.eval->cpu_us = cpu_us;
  return move;
}

// The closing block tells the time losses of engines starved of CPU, measured over their searches
// of the game and the one that lost: below normal priority as the start's warning said, at normal
// priority where the machine was busy, with what helps. A run whose every game was lost on its
// first search, no move played at all, tells them alike.
TEST(ConsoleProgress, TimeLossesOfStarvedEnginesAreTold) {
  // Black, at fault, lost on time in a search of `ms` that used `cpu_us` (its first: the game
  // lasted as long) while work of the machine waited `wait_us` for a CPU.
  auto lost = [](uint64_t game, std::string white, std::string black, uint64_t ms, uint64_t cpu_us,
                 uint64_t wait_us) {
    GameEnded ended = game_ended(game, std::move(white), std::move(black), GameOutcome::WhiteWins,
                                 Termination::TimeForfeit);
    ended.result.loser_at_fault = Color::Black;
    ended.lost_search_ms = ms;
    ended.lost_search_cpu_us = cpu_us;
    ended.lost_game_ms = ms;
    ended.lost_game_cpu_wait_us = wait_us;
    return ended;
  };
  ConsoleSettings niced = settings(0);
  niced.below_normal_engines = {"Beta", "Gamma"};
  TournamentFinished end = finished("completed");
  end.standings = {
      row("Alpha", 6.0, 6, 0, 0, std::nullopt), row("Beta", 0.0, 0, 3, 0, std::nullopt),
      row("Gamma", 0.0, 0, 1, 0, std::nullopt), row("Delta", 0.0, 0, 2, 0, std::nullopt)};
  end.standings[1].time_losses = 3;
  end.standings[2].time_losses = 1;
  end.standings[3].time_losses = 2;
  ConsoleFeed feed(niced);
  feed << tournament_started({"Alpha", "Beta", "Gamma", "Delta"}, "round-robin")
       // Starved over both its searches: 4 ms of CPU in 2 s.
       << game_started(1, "Alpha", "Beta") << searched_move(1, Color::White, 500, 500'000)
       << searched_move(1, Color::Black, 1000, 3'000)
       << lost(1, "Alpha", "Beta", 1000, 1'000, 0)
       // Lost at its first search.
       << game_started(2, "Alpha", "Beta")
       << lost(2, "Alpha", "Beta", 50, 500, 0)
       // Had its CPU: lost on time for another reason.
       << game_started(3, "Alpha", "Gamma") << searched_move(3, Color::Black, 1000, 900'000)
       << lost(3, "Alpha", "Gamma", 100, 90'000, 0)
       // At normal priority on a busy machine, and on a quiet one.
       << game_started(4, "Alpha", "Delta") << lost(4, "Alpha", "Delta", 100, 11'000, 100'000)
       << game_started(5, "Alpha", "Delta")
       << lost(5, "Alpha", "Delta", 100, 0, 0)
       // Below normal, starved, but a draw by the rules: no time loss.
       << game_started(6, "Alpha", "Beta") << searched_move(6, Color::Black, 1000, 10'000)
       << game_ended(6, "Alpha", "Beta", GameOutcome::Draw, Termination::Stalemate) << end;
  EXPECT_TRUE(feed.captured().out.ends_with(
      "Games lost on time: Beta 3, Delta 2, Gamma 1\n"
      "Of these, 2 were lost while the engine ran below normal priority and got 0.010 CPU "
      "seconds a second of its thinking (the median): starved of CPU on a busy machine, as the "
      "warning at the start said\n"
      "Of these, 1 was lost on a busy machine while the engine got 0.110 CPU seconds a second of "
      "its thinking: starved of CPU; fewer games at once (`concurrency`), a longer time control "
      "(`tc`) or a less loaded machine helps\n"))
      << feed.captured().out;

  // No engine below normal, and no move played in the whole run.
  TournamentFinished two = finished("completed");
  two.standings = {row("Alpha", 2.0, 2, 0, 0, std::nullopt),
                   row("Delta", 0.0, 0, 2, 0, std::nullopt)};
  two.standings[1].time_losses = 2;
  ConsoleFeed plain(settings(0));
  plain << tournament_started({"Alpha", "Delta"}) << game_started(1, "Alpha", "Delta")
        << lost(1, "Alpha", "Delta", 60, 6'000, 60'000) << game_started(2, "Alpha", "Delta")
        << lost(2, "Alpha", "Delta", 60, 3'000, 50'000) << two;
  EXPECT_TRUE(plain.captured().out.ends_with(
      "Games lost on time: Delta 2\n"
      "Of these, 2 were lost on a busy machine while the engine got 0.100 CPU seconds a second "
      "of its thinking (the median): starved of CPU; fewer games at once (`concurrency`), a "
      "longer time control (`tc`) or a less loaded machine helps\n"))
      << plain.captured().out;
}

// A resumed run's games lost on time before it are judged as the log recorded them, beside its
// own: the line covers the whole tournament.
TEST(ConsoleProgress, ARunResumedJudgesTheTimeLossesBeforeItToo) {
  ConsoleSettings niced = settings(0);
  niced.below_normal_engines = {"Beta"};
  ConsoleTally seed;
  // Starved (10 ms of CPU in 2 s), and one that had its CPU.
  seed.earlier_time_losses = {TimeLoss{"Beta", TimeLossThinking{10'000, 2'000, 2'000, 0}},
                              TimeLoss{"Beta", TimeLossThinking{900'000, 1'000, 1'000, 0}}};
  TournamentFinished end = finished("completed");
  end.standings = {row("Alpha", 3.0, 3, 0, 0, std::nullopt),
                   row("Beta", 0.0, 0, 3, 0, std::nullopt)};
  end.standings[1].time_losses = 3;
  GameEnded lost = game_ended(3, "Alpha", "Beta", GameOutcome::WhiteWins, Termination::TimeForfeit);
  lost.result.loser_at_fault = Color::Black;
  lost.lost_search_ms = 1'000;
  lost.lost_search_cpu_us = 30'000;
  ConsoleFeed feed(niced, std::move(seed));
  feed << tournament_started({"Alpha", "Beta"}) << game_started(3, "Alpha", "Beta") << lost << end;
  EXPECT_TRUE(feed.captured().out.ends_with(
      "Games lost on time: Beta 3\n"
      "Of these, 2 were lost while the engine ran below normal priority and got 0.030 CPU "
      "seconds a second of its thinking (the median): starved of CPU on a busy machine, as the "
      "warning at the start said\n"))
      << feed.captured().out;
}

TEST(ConsoleProgress, EveryLineIsOneWrite) {
  ConsoleFeed feed(settings(1));
  feed << tournament_started({"Alpha", "Beta"}) << game_started(1, "Alpha", "Beta")
       << game_ended(1, "Alpha", "Beta", GameOutcome::Draw, Termination::Stalemate)
       << StandingsSnapshot{};
  for (const std::string& write : feed.captured().writes) {
    EXPECT_TRUE(write.ends_with('\n')) << write;
  }
  EXPECT_EQ(feed.captured().writes.size(), 4u);  // start, started, finished, the score block
}

}  // namespace
}  // namespace vantorelle
