// Comparing two run directories: the anchor, the warnings, the verdict and the report's JSON.
#include "diagnostics/comparison.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vantorelle {
namespace {

namespace fs = std::filesystem;

const std::string kConfig = R"(
format = "match"
seed = 3
[[engine]]
name = "A"
cmd = "a"
[[engine]]
name = "B"
cmd = "b"
)";

const HardwareProfile kHost{
    .os = "linux", .arch = "x86_64", .fingerprint = "hw-v1-00000000000000aa"};

class ComparisonTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ =
        fs::temp_directory_path() / ("vantorelle-compare-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // A run directory with this configuration and these events, numbered in order.
  fs::path write_run(const std::string& name, const std::string& config,
                     const std::vector<Event>& events, const std::string& tail = "") {
    fs::path dir = root_ / name;
    fs::create_directories(dir);
    std::ofstream(dir / "config.toml") << config;
    std::ofstream log(dir / "events.jsonl");
    uint64_t seq = 0;
    for (const auto& e : events) {
      log << *serialize_logged_event({seq, seq, 100 + static_cast<int64_t>(seq), e}) << "\n";
      ++seq;
    }
    log << tail;
    return dir;
  }

  Result<ComparisonReport> compare(const fs::path& b, const fs::path& c,
                                   std::optional<std::string> anchor = std::nullopt) {
    return compare_runs(b, c, anchor, [this](std::string_view w) { warnings_.emplace_back(w); });
  }

  fs::path root_;
  std::vector<std::string> warnings_;
};

// A finished match of `games` games in which A scores `a_wins` wins and loses the rest.
std::vector<Event> match(int games, int a_wins, std::vector<std::string> participants = {"A", "B"},
                         bool hardware = true) {
  std::vector<Event> events{TournamentStarted{"M", participants, 3, "match", 10}};
  if (hardware) events.push_back(RunEnvironmentCaptured{kHost, {}});
  for (int g = 0; g < games; ++g) {
    auto n = static_cast<uint64_t>(g + 1);
    auto outcome = g < a_wins ? GameOutcome::WhiteWins : GameOutcome::BlackWins;
    events.push_back(GameStarted{n, 1, n, "A", "B", {}, {}, VariantKind::Standard});
    events.push_back(
        GameEnded{n, 1, n, "A", "B", {outcome, Termination::Checkmate, {}, {}}, 30, ""});
  }
  events.push_back(TournamentFinished{{}, "completed", {}});
  return events;
}

TEST_F(ComparisonTest, ARunComparedWithItselfIsNeverARegression) {
  auto dir = write_run("run", kConfig, match(20, 10));
  auto report = compare(dir, dir);
  ASSERT_TRUE(report) << report.error().display();
  EXPECT_EQ(report->anchor, "A");
  EXPECT_TRUE(report->config_differences.empty());
  // Nothing that tells the runs apart, and a word that they are one.
  EXPECT_EQ(report->warnings,
            std::vector<std::string>{"baseline and current are the same run (" + dir.string() +
                                     "): a run compared with itself shows no change"});
  auto through_another_name = compare(dir, dir / "." / "");
  ASSERT_TRUE(through_another_name);
  EXPECT_EQ(through_another_name->warnings.size(), 1u);
  EXPECT_EQ(report->same_hardware, true);
  EXPECT_NE(report->verdict, ComparisonVerdict::Regression);
  EXPECT_EQ(report->signals[0].status, SignalStatus::Stable);
}

// A verdict without notes still has them in the JSON: an empty list.
TEST_F(ComparisonTest, TheJsonVerdictNotesAreAnEmptyListWhenThereAreNone) {
  auto baseline = write_run("baseline", kConfig, match(2, 2));
  auto current = write_run("current", kConfig, match(1, 0));
  auto report = compare(baseline, current);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->verdict, ComparisonVerdict::Inconclusive);
  EXPECT_TRUE(report->verdict_notes.empty());
  std::string text;
  json::Writer w(text);
  ASSERT_TRUE(write_comparison_report_json(w, *report));
  EXPECT_EQ(json::to_compact(*json::parse(text)->find("verdict_notes")), "[]");
}

TEST_F(ComparisonTest, AClearLossIsARegression) {
  auto baseline = write_run("baseline", kConfig, match(40, 30));
  auto current = write_run("current", kConfig, match(40, 8));
  auto report = compare(baseline, current);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->signals[0].status, SignalStatus::Regressed);
  EXPECT_EQ(report->verdict, ComparisonVerdict::Regression);
}

// A FIFO would block the comparison and a link to /dev/zero would feed it without end: both are
// refused at once, in either run.
TEST_F(ComparisonTest, InputsThatAreNotRegularFilesAreRefused) {
  const struct {
    const char* name;
    const char* file;
    bool fifo;  // else a link to /dev/zero
    bool in_current;
  } cases[] = {
      {"fifo log", "events.jsonl", true, false},
      {"fifo config", "config.toml", true, true},
      {"endless log", "events.jsonl", false, true},
  };
  for (const auto& c : cases) {
    auto good = write_run(std::string(c.name) + "-good", kConfig, match(2, 1));
    auto bad = write_run(c.name, kConfig, match(2, 1));
    fs::remove(bad / c.file);
    if (c.fifo) {
      ASSERT_EQ(::mkfifo((bad / c.file).c_str(), 0600), 0);
    } else {
      fs::create_symlink("/dev/zero", bad / c.file);
    }
    auto report = c.in_current ? compare(good, bad) : compare(bad, good);
    ASSERT_FALSE(report) << c.name;
    EXPECT_EQ(report.error().display(),
              "config error: " + (bad / c.file).string() +
                  " is not a regular file; runs are compared only from regular files")
        << c.name;
  }
}

TEST_F(ComparisonTest, TheDefaultAnchorIsTheFirstParticipantOfTheFirstStart) {
  auto events = match(2, 1, {"B", "A"});
  events.push_back(TournamentStarted{"M", {"A", "B"}, 3, "match", 10});
  auto dir = write_run("run", kConfig, events);
  EXPECT_EQ(compare(dir, dir)->anchor, "B");
  EXPECT_EQ(compare(dir, dir, "A")->anchor, "A");
}

TEST_F(ComparisonTest, WithoutAStartTheFirstEngineEntryNamesTheAnchor) {
  auto named = write_run("named", kConfig, {});
  EXPECT_EQ(compare(named, named)->anchor, "A");

  auto unnamed = write_run("unnamed", "[[engine]]\ncmd = \"a\"\n[[engine]]\nname = \"B\"\n", {});
  auto report = compare(unnamed, unnamed);
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error().display(), "config error: baseline has no participant to compare");
}

TEST_F(ComparisonTest, AnAnchorMissingFromTheCurrentRunIsRefused) {
  auto baseline = write_run("baseline", kConfig, match(2, 1));
  auto current = write_run("current", kConfig, match(2, 1, {"B", "C"}));
  auto report = compare(baseline, current);
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error().display(), "config error: anchor 'A' is not present in " +
                                          current.string() +
                                          "; its participants are 'B', 'C': pass one of them "
                                          "with `--anchor`");
}

TEST_F(ComparisonTest, WarningsSayHowFarTheRunsCompare) {
  auto baseline = write_run("baseline", kConfig, match(4, 2, {"A", "B"}, false));
  auto events = match(4, 2, {"A", "B", "C"});
  events.pop_back();  // unfinished
  std::string reseeded = kConfig;
  reseeded.replace(reseeded.find("seed = 3"), 8, "seed = 8");
  auto current = write_run("current", reseeded, events);
  auto report = compare(baseline, current);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->same_hardware, std::nullopt);
  EXPECT_EQ(report->warnings,
            (std::vector<std::string>{
                "participant lists differ; strength changes may include opponent-pool effects",
                "one or both logs predate hardware capture; search-speed comparison is "
                "inconclusive",
                "one or both runs are unfinished; evidence is provisional",
                "current run is unfinished: 4 of 10 planned games played"}));
  EXPECT_EQ(report->verdict, ComparisonVerdict::Inconclusive);
  ASSERT_EQ(report->config_differences.size(), 1u);
  EXPECT_EQ(report->config_differences[0].path, "/seed");
}

// A run its operator stopped is paused, not finished: it is named with the games it played, and
// so is one whose plan depends on results.
TEST_F(ComparisonTest, APausedRunIsNamedAsUnfinished) {
  auto finished = write_run("finished", kConfig, match(2, 2));
  auto events = match(2, 1);
  events.pop_back();
  events.pop_back();
  events.push_back(TournamentFinished{{}, "operator", {}});
  auto paused = write_run("paused", kConfig, events);
  auto unplanned_events = match(2, 1);
  unplanned_events.pop_back();
  std::get<TournamentStarted>(unplanned_events.front()).planned_games = std::nullopt;
  auto unplanned = write_run("unplanned", kConfig, unplanned_events);
  auto report = compare(finished, paused);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->warnings,
            (std::vector<std::string>{"one or both runs are unfinished; evidence is provisional",
                                      "current run is unfinished: 1 of 10 planned games played"}));
  report = compare(unplanned, paused);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->warnings,
            (std::vector<std::string>{"one or both runs are unfinished; evidence is provisional",
                                      "baseline run is unfinished: 2 games played",
                                      "current run is unfinished: 1 of 10 planned games played"}));
}

// No verdict is drawn from a side that is still unfinished, nor from games too few to separate
// anything: either way the verdict is inconclusive and says why.
TEST_F(ComparisonTest, VerdictsNeedFinishedRunsWithEnoughGames) {
  auto two = write_run("two", kConfig, match(2, 2));
  auto paused_events = match(2, 0);
  paused_events.pop_back();
  paused_events.pop_back();
  paused_events.pop_back();
  paused_events.push_back(TournamentFinished{{}, "operator", {}});
  auto paused = write_run("paused", kConfig, paused_events);
  auto one = write_run("one", kConfig, match(1, 0));
  const struct {
    fs::path baseline;
    fs::path current;
    std::string reason;
  } cases[] = {
      {two, paused, "the current run is unfinished: a verdict needs the evidence of finished runs"},
      {paused, two,
       "the baseline run is unfinished: a verdict needs the evidence of finished runs"},
      {paused, paused, "both runs are unfinished: a verdict needs the evidence of finished runs"},
      {two, one,
       "no signal could be judged; score: too few games to separate anything: 2 and 1 games "
       "cannot tell all wins from all losses at 95%"},
      {one, two,
       "no signal could be judged; score: too few games to separate anything: 1 and 2 games "
       "cannot tell all wins from all losses at 95%"},
  };
  for (const auto& c : cases) {
    auto report = compare(c.baseline, c.current);
    ASSERT_TRUE(report) << report.error().display();
    EXPECT_EQ(report->verdict, ComparisonVerdict::Inconclusive) << c.reason;
    EXPECT_EQ(report->verdict_reason, c.reason);
    std::string text;
    json::Writer w(text);
    ASSERT_TRUE(write_comparison_report_json(w, *report));
    EXPECT_EQ(*json::parse(text)->find("verdict_reason")->as_string(), c.reason);
  }
}

// One finished game pair of A and B, colours swapped, in which A scores `a_points` (2, 1 or 0).
std::vector<Event> paired_match(int a_points) {
  std::vector<Event> events{TournamentStarted{"M", {"A", "B"}, 3, "match", 2},
                            RunEnvironmentCaptured{kHost, {}}};
  for (uint64_t n : {1u, 2u}) {
    const bool a_white = n == 1;
    const bool a_wins = a_points == 2 || (a_points == 1 && a_white);
    const auto outcome = a_wins == a_white ? GameOutcome::WhiteWins : GameOutcome::BlackWins;
    const std::string white = a_white ? "A" : "B";
    const std::string black = a_white ? "B" : "A";
    events.push_back(GameStarted{n, 1, 1, white, black, {}, {}, VariantKind::Standard});
    events.push_back(
        GameEnded{n, 1, 1, white, black, {outcome, Termination::Checkmate, {}, {}}, 30, ""});
  }
  events.push_back(PairCompleted{1, "A", "B", static_cast<double>(a_points)});
  events.push_back(TournamentFinished{{}, "completed", {}});
  return events;
}

// A score too scant to judge leaves the verdict inconclusive, whatever a stable failure rate says:
// a CI job reads the exit status, and a pass must rest on evidence of strength.
TEST_F(ComparisonTest, APassNeedsAJudgedScore) {
  auto won = write_run("won", kConfig, paired_match(2));
  auto lost = write_run("lost", kConfig, paired_match(0));
  fs::copy(won, root_ / "copy", fs::copy_options::recursive);
  const std::string kReason =
      "the score could not be judged: too few games to separate anything: 2 and 2 games cannot "
      "tell all wins from all losses at 95%";
  for (const auto& [baseline, current] :
       {std::pair{won, lost}, std::pair{won, won}, std::pair{won, root_ / "copy"}}) {
    auto report = compare(baseline, current);
    ASSERT_TRUE(report) << report.error().display();
    EXPECT_EQ(report->signals[0].status, SignalStatus::Inconclusive);
    EXPECT_EQ(report->signals[2].status, SignalStatus::Stable) << "failure rate is judged";
    EXPECT_EQ(report->verdict, ComparisonVerdict::Inconclusive) << current;
    EXPECT_EQ(report->verdict_reason, kReason) << current;
  }
}

// A match of 16 planned games in pairs that all end drawn, until `failing` crashes in game 5
// (the run then stops as `recover = false` makes it, naming that engine unless `named` is off)
// or, without one, to the end.
std::vector<Event> drawn_pairs(std::optional<std::string> failing = std::nullopt, bool named = true,
                               std::string cause = "engine-failure");

// The same match until `unstarted` could not start for game 6, which left the run open.
std::vector<Event> unstarted_for_game_six(const std::string& unstarted,
                                          std::string detail = "exited during the handshake") {
  auto events = drawn_pairs();
  events.resize(2 + 5 * 2 + 2);  // the start, five games and two pairs
  events.push_back(EngineError{6, unstarted, "start", std::move(detail)});
  return events;
}

std::vector<Event> drawn_pairs(std::optional<std::string> failing, bool named, std::string cause) {
  std::vector<Event> events{TournamentStarted{"M", {"A", "B"}, 3, "match", 16},
                            RunEnvironmentCaptured{kHost, {}}};
  const uint64_t last = failing ? 5 : 16;
  for (uint64_t n = 1; n <= last; ++n) {
    const uint64_t pair = (n + 1) / 2;
    const std::string white = n % 2 == 1 ? "A" : "B";
    const std::string black = n % 2 == 1 ? "B" : "A";
    GameResult result{GameOutcome::Draw, Termination::DrawAdjudication, {}, {}};
    if (n == last && failing) {
      const Color at_fault = *failing == white ? Color::White : Color::Black;
      const auto outcome =
          at_fault == Color::White ? GameOutcome::BlackWins : GameOutcome::WhiteWins;
      result = {outcome, Termination::EngineCrash, at_fault, {}};
    }
    events.push_back(GameStarted{n, 1, pair, white, black, {}, {}, VariantKind::Standard});
    events.push_back(GameEnded{n, 1, pair, white, black, result, 30, ""});
    if (n % 2 == 0) events.push_back(PairCompleted{pair, "A", "B", 1.0});
  }
  if (failing && named) {
    events.push_back(OperatorAction{"stop", 5, failing, "failed and `recover` is off"});
  }
  events.push_back(TournamentFinished{{}, failing ? cause : "completed", {}});
  return events;
}

// A run that a failure cut short played neither its plan nor the partner of the game that ended
// it: it never passes. The anchor's own failure is a regression; any other leaves the verdict
// inconclusive, naming the stop and how far the run got.
TEST_F(ComparisonTest, ARunCutShortByAFailureNeverPasses) {
  auto whole = write_run("whole", kConfig, drawn_pairs());
  auto anchor_crashed = write_run("anchor-crashed", kConfig, drawn_pairs("A"));
  auto opponent_crashed = write_run("opponent-crashed", kConfig, drawn_pairs("B"));
  auto unnamed = write_run("unnamed", kConfig, drawn_pairs("A", false));
  auto store_failed =
      write_run("store-failed", kConfig, drawn_pairs("B", false, "persistence-failure"));
  auto anchor_unstarted = write_run("anchor-unstarted", kConfig, unstarted_for_game_six("A"));
  auto opponent_unstarted = write_run("opponent-unstarted", kConfig, unstarted_for_game_six("B"));
  const std::string kSlow =
      "engine 'A': did not finish its UCI handshake within `start-timeout` (10000 ms): no uciok "
      "came, and it wrote nothing";
  auto anchor_slow = write_run("anchor-slow", kConfig, unstarted_for_game_six("A", kSlow));
  auto anchor_unready =
      write_run("anchor-unready", kConfig,
                unstarted_for_game_six("A", "engine 'A': timeout waiting for readyok"));
  auto anchor_gave_up = write_run(
      "anchor-gave-up", kConfig,
      unstarted_for_game_six("A",
                             "engine 'A': did not finish its CECP handshake within "
                             "`start-timeout` (10000 ms): no feature done=1 came; it said "
                             "\"no book\""));
  const std::string kAnchorStop =
      "the current run stopped early (engine-failure) on a failure of A in game 5: 5 of 16 "
      "planned games played";
  const std::string kAsPlanned = "; a verdict needs runs that ended as planned";
  const std::string kUnstarted =
      " could not start for game 6 (exited during the handshake): 5 of 16 planned games played";
  const struct {
    fs::path baseline;
    fs::path current;
    ComparisonVerdict verdict;
    std::string reason;
  } cases[] = {
      {whole, anchor_crashed, ComparisonVerdict::Regression,
       kAnchorStop + "; the failure is the anchor's"},
      {whole, unnamed, ComparisonVerdict::Regression,
       "the current run stopped early (engine-failure): 5 of 16 planned games played; the "
       "failure is the anchor's"},
      {whole, opponent_crashed, ComparisonVerdict::Inconclusive,
       "the current run stopped early (engine-failure) on a failure of B in game 5: 5 of 16 "
       "planned games played" +
           kAsPlanned},
      {whole, store_failed, ComparisonVerdict::Inconclusive,
       "the current run stopped early (persistence-failure): 5 of 16 planned games played" +
           kAsPlanned},
      {anchor_crashed, whole, ComparisonVerdict::Inconclusive,
       "the baseline run stopped early (engine-failure) on a failure of A in game 5: 5 of 16 "
       "planned games played" +
           kAsPlanned},
      {anchor_crashed, anchor_crashed, ComparisonVerdict::Inconclusive,
       "the baseline run stopped early (engine-failure) on a failure of A in game 5: 5 of 16 "
       "planned games played; " +
           kAnchorStop + kAsPlanned},
      {whole, anchor_unstarted, ComparisonVerdict::Regression,
       "the current run stopped early: A" + kUnstarted + "; the failure is the anchor's"},
      {whole, opponent_unstarted, ComparisonVerdict::Inconclusive,
       "the current run stopped early: B" + kUnstarted + kAsPlanned},
      {anchor_unstarted, whole, ComparisonVerdict::Inconclusive,
       "the baseline run stopped early: A" + kUnstarted + kAsPlanned},
      {whole, anchor_slow, ComparisonVerdict::Inconclusive,
       "the current run stopped early: A could not start for game 6 (" + kSlow +
           "): 5 of 16 planned games played; A's start timed out while it kept running, which a "
           "busy machine causes as well as a fault" +
           kAsPlanned},
      {whole, anchor_unready, ComparisonVerdict::Inconclusive,
       "the current run stopped early: A could not start for game 6 (engine 'A': timeout waiting "
       "for readyok): 5 of 16 planned games played; A's start timed out while it kept running, "
       "which a busy machine causes as well as a fault" +
           kAsPlanned},
      {whole, anchor_gave_up, ComparisonVerdict::Regression, ""},
  };
  for (const auto& c : cases) {
    auto report = compare(c.baseline, c.current);
    ASSERT_TRUE(report) << report.error().display();
    EXPECT_EQ(report->verdict, c.verdict) << c.reason << report->verdict_reason;
    if (!c.reason.empty()) {
      EXPECT_EQ(report->verdict_reason, c.reason);
    }
  }
  // The score rests on the two completed pairs, the lost fifth game left out; the tally counts
  // all five.
  auto report = compare(whole, anchor_crashed);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->current.score, 0.5);
  EXPECT_EQ(report->current.wdl, (WdlCounts{0, 1, 4}));
  EXPECT_EQ(report->current.pentanomial->pairs(), 2u);
}

// A copy of a run, such as its backup, holds the same recording: it is named as the same run.
// A run that merely played the same games at other times is not.
TEST_F(ComparisonTest, ACopyOfARunIsTheSameRecordedRun) {
  auto original = write_run("original", kConfig, match(20, 10));
  fs::copy(original, root_ / "copy", fs::copy_options::recursive);
  auto report = compare(original, root_ / "copy");
  ASSERT_TRUE(report);
  EXPECT_EQ(report->warnings,
            std::vector<std::string>{
                "baseline and current are the same recorded run (same start and events): " +
                (root_ / "copy").string() + " is a copy of " + original.string() +
                ", and a run compared with its copy shows no change"});
  auto replayed_events = match(20, 10);
  replayed_events.push_back(TournamentFinished{{}, "completed", {}});
  auto replayed = write_run("replayed", kConfig, replayed_events);
  report = compare(original, replayed);
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->warnings.empty()) << report->warnings.front();
}

// Time losses are counted apart from the engine's failures, and said.
TEST_F(ComparisonTest, TimeLossesAreReportedApart) {
  auto events = match(20, 10);
  for (auto& e : events) {
    if (auto* ended = std::get_if<GameEnded>(&e); ended && ended->game > 16) {
      ended->result = {GameOutcome::BlackWins, Termination::TimeForfeit, Color::White, {}};
    }
  }
  auto baseline = write_run("baseline", kConfig, match(20, 10));
  auto current = write_run("current", kConfig, events);
  auto report = compare(baseline, current);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->current.failures.time_losses, 4u);
  EXPECT_EQ(report->signals[2].current, 0.0);
  EXPECT_EQ(report->warnings,
            std::vector<std::string>{
                "the anchor lost 0 of 20 baseline games and 4 of 20 current games on time; time "
                "losses are counted apart from engine failures, since the machine's load causes "
                "them too"});
}

// These games of a match() ended on time instead: lost by `loser` (A plays White throughout).
std::vector<Event> lost_on_time(std::vector<Event> events, uint64_t from, uint64_t to,
                                Color loser) {
  for (auto& e : events) {
    auto* ended = std::get_if<GameEnded>(&e);
    if (ended == nullptr || ended->game < from || ended->game > to) continue;
    const auto outcome = loser == Color::White ? GameOutcome::BlackWins : GameOutcome::WhiteWins;
    ended->result = {outcome, Termination::TimeForfeit, loser, {}};
  }
  return events;
}

// A busy machine makes time losses, on either side: a score that moved only through them is not
// the anchor's regression, and the verdict names them; one that holds on the other games is.
TEST_F(ComparisonTest, AScoreCarriedByTimeLossesIsNotJudged) {
  auto even = write_run("even", kConfig, match(100, 50));
  // A wins 30 and loses 70, 40 of them on time: the other 60 games are even.
  auto flagging =
      write_run("flagging", kConfig, lost_on_time(match(100, 30), 31, 70, Color::White));
  // A wins 20 and loses 80, 5 of them on time: the rest still fall far short.
  auto weaker = write_run("weaker", kConfig, lost_on_time(match(100, 20), 21, 25, Color::White));
  // B lost 30 of its games on time in the baseline: without them A scored less there too.
  auto opponent_flagged =
      write_run("opponent-flagged", kConfig, lost_on_time(match(100, 50), 1, 30, Color::Black));
  auto thirty = write_run("thirty", kConfig, match(100, 30));
  const struct {
    const char* name;
    fs::path baseline;
    fs::path current;
    SignalStatus score;
    ComparisonVerdict verdict;
    std::string detail;
  } cases[] = {
      {"the anchor's time losses", even, flagging, SignalStatus::Inconclusive,
       ComparisonVerdict::Inconclusive,
       "but the games lost on time could account for it: the anchor lost 0 and its opponents 0 of "
       "100 baseline games on time; the anchor lost 40 and its opponents 0 of 100 current games on "
       "time; on the 100 "
       "and 60 games not lost on time it is stable"},
      {"the opponent's time losses", opponent_flagged, thirty, SignalStatus::Inconclusive,
       ComparisonVerdict::Inconclusive,
       "but the games lost on time could account for it: the anchor lost 0 and its opponents 30 "
       "of 100 baseline games on time"},
      {"a loss beyond the time losses", even, weaker, SignalStatus::Regressed,
       ComparisonVerdict::Regression,
       ", and the change holds on the games not lost on time (the anchor lost 0 and its "
       "opponents 0 of 100 baseline games on time; the anchor lost 5 and its opponents 0 of 100 "
       "current games on time, which leave 100 and 95 games)"},
  };
  for (const auto& c : cases) {
    auto report = compare(c.baseline, c.current);
    ASSERT_TRUE(report) << report.error().display();
    const ComparisonSignal& score = report->signals[0];
    EXPECT_EQ(score.status, c.score) << c.name << ": " << score.detail;
    EXPECT_NE(score.detail.find(c.detail), std::string::npos) << c.name << ": " << score.detail;
    EXPECT_EQ(report->verdict, c.verdict) << c.name;
    if (c.score == SignalStatus::Inconclusive) {
      EXPECT_TRUE(score.detail.starts_with("the score fell by 0.2000 beyond the threshold of "))
          << score.detail;
      EXPECT_EQ(report->verdict_reason, "the score could not be judged: " + score.detail);
    }
  }
}

// Games all lost on time were played to no end: their score, however level, is judged on
// nothing, and so is one that the time losses leave two games to.
TEST_F(ComparisonTest, AScoreOfGamesLostOnTimeIsNotJudged) {
  // Each engine loses half of the 16 games on time.
  const auto all_lost = [] {
    return lost_on_time(lost_on_time(match(16, 8), 1, 8, Color::Black), 9, 16, Color::White);
  };
  // The same but games 1 and 16, which end by mate.
  std::vector<Event> fourteen = all_lost();
  for (auto& e : fourteen) {
    auto* ended = std::get_if<GameEnded>(&e);
    if (ended != nullptr && (ended->game == 1 || ended->game == 16)) {
      const auto outcome = ended->game == 1 ? GameOutcome::WhiteWins : GameOutcome::BlackWins;
      ended->result = {outcome, Termination::Checkmate, {}, {}};
    }
  }
  auto lost = write_run("lost", kConfig, all_lost());
  auto lost_again = write_run("lost-again", kConfig, all_lost());
  auto played = write_run("played", kConfig, match(16, 8));
  auto fourteen_lost = write_run("fourteen-lost", kConfig, fourteen);
  auto fourteen_again = write_run("fourteen-again", kConfig, fourteen);
  const std::string kAllLost = "the anchor lost 8 and its opponents 8 of 16";
  const std::string kNoneLost = "the anchor lost 0 and its opponents 0 of 16";
  const std::string kFourteen = "the anchor lost 7 and its opponents 7 of 16";
  const struct {
    const char* name;
    fs::path baseline;
    fs::path current;
    std::string detail;
    std::string note;
  } cases[] = {
      {"every game lost on time", lost, lost_again,
       "no game of either run ended without a loss on time, so no game played to its end is "
       "left to judge the score by: " +
           kAllLost + " baseline games on time; " + kAllLost + " current games on time",
       "every game of both runs was lost on time"},
      {"every current game lost on time", played, lost,
       "no game of the current run ended without a loss on time, so no game played to its end "
       "is left to judge the score by: " +
           kNoneLost + " baseline games on time; " + kAllLost + " current games on time",
       "every game of the current run was lost on time"},
      {"two games a run not lost on time", fourteen_lost, fourteen_again,
       "the games lost on time leave too few to judge the score by: " + kFourteen +
           " baseline games on time; " + kFourteen +
           " current games on time, which leave 2 and 2 games",
       "the games lost on time leave too few to judge it"},
  };
  for (const auto& c : cases) {
    auto report = compare(c.baseline, c.current);
    ASSERT_TRUE(report) << report.error().display();
    ASSERT_FALSE(report->signals.empty());
    const ComparisonSignal& score = report->signals[0];
    EXPECT_EQ(score.status, SignalStatus::Inconclusive) << c.name << ": " << score.detail;
    EXPECT_EQ(score.note, c.note) << c.name;
    EXPECT_EQ(report->verdict, ComparisonVerdict::Inconclusive) << c.name;
    EXPECT_EQ(report->verdict_reason, "the score could not be judged: " + c.detail) << c.name;
  }
}

// The environment of a run whose engines' programs had these digests and gave these names.
RunEnvironmentCaptured recorded_engines(const std::string& a_digest, const std::string& b_digest,
                                        const std::string& a_name = "Alpha",
                                        const std::string& b_name = "Beta") {
  return RunEnvironmentCaptured{kHost, {}, {{{"A", a_digest, a_name}, {"B", b_digest, b_name}}}};
}

// Nodes each engine searches per millisecond of its processes' CPU time; 0 where the run could not
// read it.
struct CpuRates {
  uint64_t a = 0;
  uint64_t b = 0;
};

// A finished match of ten drawn pairs in which every move of A searches `a_nodes_per_ms` and
// every move of B `b_nodes_per_ms` nodes a millisecond, ten timed moves a side a game; with
// `engines`, the run recorded its engines so, and with `cpu`, the CPU time of their searches.
std::vector<Event> timed_match(uint64_t a_nodes_per_ms, uint64_t b_nodes_per_ms,
                               std::optional<RunEnvironmentCaptured> engines = std::nullopt,
                               CpuRates cpu = {}) {
  std::vector<Event> events{TournamentStarted{"M", {"A", "B"}, 3, "match", 20},
                            RunEnvironmentCaptured{kHost, {}}};
  if (engines) events.push_back(*engines);
  for (uint64_t n = 1; n <= 20; ++n) {
    const uint64_t pair = (n + 1) / 2;
    const bool a_white = n % 2 == 1;
    const std::string white = a_white ? "A" : "B";
    const std::string black = a_white ? "B" : "A";
    events.push_back(GameStarted{n, 1, pair, white, black, {}, {}, VariantKind::Standard});
    for (uint32_t ply = 1; ply <= 20; ++ply) {
      const Color side = ply % 2 == 1 ? Color::White : Color::Black;
      const bool a_moves = (side == Color::White) == a_white;
      // A search takes 95 to 105 ms, as the game and the move fall.
      const uint64_t time_ms = 95 + (n * 7 + ply * 3) % 11;
      const uint64_t nodes = (a_moves ? a_nodes_per_ms : b_nodes_per_ms) * time_ms;
      EvalInfo eval;
      eval.score_cp = 0;
      eval.depth = 12;
      eval.nodes = nodes;
      eval.time_ms = time_ms;
      // Its CPU time varies a little with the move, apart from the wall time.
      if (const uint64_t rate = a_moves ? cpu.a : cpu.b; rate > 0) {
        eval.cpu_us = nodes * 1000 / rate * (100 + (n * 3 + ply * 5) % 5) / 100;
      }
      events.push_back(MovePlayed{n, ply, side, "e2e4", "e4", time_ms, 0, eval, false, ""});
    }
    events.push_back(GameEnded{n,
                               1,
                               pair,
                               white,
                               black,
                               {GameOutcome::Draw, Termination::DrawAdjudication, {}, {}},
                               20,
                               ""});
    if (n % 2 == 0) events.push_back(PairCompleted{pair, "A", "B", 1.0});
  }
  events.push_back(TournamentFinished{{}, "completed", {}});
  return events;
}

// Speed is judged only against an opponent the same in both runs, in configuration and binary,
// which cancels the machine's load; and a change of it only when something of the anchor changed.
// So an anchor rebuilt in place is found, an opponent's change (options, limits, binary) is never
// the anchor's regression, and two runs of the same engines are never told apart by speed.
TEST_F(ComparisonTest, SpeedIsJudgedOnlyAgainstAnUnchangedOpponent) {
  const std::string a1(64, 'a');
  const std::string a2(64, 'c');
  const std::string b1(64, 'b');
  const std::string b2(64, 'd');
  const std::string kOpponentChanged = kConfig + "option.\"Use NNUE\" = false\n";
  std::string both_changed = kConfig;
  both_changed.replace(both_changed.find("[[engine]]"), 10,
                       "[each]\noption.\"Use NNUE\" = false\n[[engine]]");
  std::string anchor_changed = kConfig;
  anchor_changed.replace(anchor_changed.find("cmd = \"a\""), 9, "cmd = \"a\"\noption.Threads = 2");
  auto baseline = write_run("baseline", kConfig, timed_match(1000, 1000, recorded_engines(a1, b1)));
  auto old_baseline = write_run("old-baseline", kConfig, timed_match(1000, 1000));
  using enum SignalStatus;
  const struct {
    const char* name;
    bool old_logs;  // neither run records its engines
    std::string config;
    std::string a_digest;
    std::string b_digest;
    uint64_t a_speed;
    uint64_t b_speed;
    SignalStatus nps;
    std::string detail;
    ComparisonVerdict verdict;
    std::string note;    // the verdict's one note
    std::string reason;  // how its reason begins
  } cases[] = {
      {"anchor rebuilt twice as slow", false, kConfig, a2, b1, 500, 1000, Regressed,
       "speed relative to the opponent's in the same games", ComparisonVerdict::Regression, "", ""},
      {"anchor rebuilt as fast", false, kConfig, a2, b1, 1000, 1000, Stable,
       "speed relative to the opponent's in the same games", ComparisonVerdict::Pass, "", ""},
      {"nothing changed, relative speed fell", false, kConfig, a1, b1, 500, 1000, Inconclusive,
       "speed relative to the opponent's fell by 50.0%, but neither engine changed in "
       "configuration, binary or name, and over the wall clock the machine's load cannot be told "
       "from the engine's speed",
       ComparisonVerdict::Pass,
       "speed not judged: no change of either engine is recorded, and no CPU time was recorded",
       ""},
      {"opponent rebuilt three times faster", false, kConfig, a1, b2, 1000, 3000, Inconclusive,
       "B's binary changed: Beta (bbbbbbbbbbbb) \u2192 Beta (dddddddddddd): the speed relative "
       "to a changed opponent would judge the opponent",
       ComparisonVerdict::Inconclusive, "",
       "the score could not be judged: a score against a changed opponent says nothing of the "
       "anchor: B's binary changed"},
      {"opponent rebuilt, anchor slower", false, kConfig, a1, b2, 500, 3000, Inconclusive,
       "B's binary changed", ComparisonVerdict::Inconclusive, "", "the score could not be"},
      {"opponent's option changed", false, kOpponentChanged, a1, b1, 1000, 3000, Inconclusive,
       "the opponent's configuration changed (/engine/1/option/Use NNUE)",
       ComparisonVerdict::Inconclusive, "",
       "the score could not be judged: a score against a changed opponent says nothing of the "
       "anchor: the opponent's configuration changed (/engine/1/option/Use NNUE)"},
      {"both engines' option changed, both slower", false, both_changed, a1, b1, 400, 400,
       Inconclusive, "the opponent's configuration changed (/each)",
       ComparisonVerdict::Inconclusive, "", "the score could not be"},
      {"old logs, anchor's option changed, twice as slow", true, anchor_changed, "", "", 500, 1000,
       Regressed, "speed relative to the opponent's in the same games",
       ComparisonVerdict::Regression, "", ""},
      {"old logs, nothing changed, slower", true, kConfig, "", "", 500, 1000, Inconclusive,
       "speed relative to the opponent's fell by 50.0% with no performance-relevant field of "
       "the anchor changed and its binary not known to differ (A's binary is unknown: neither "
       "run's log records it)",
       ComparisonVerdict::Pass,
       "speed not judged: no change of the anchor is known, and no CPU time was recorded", ""},
  };
  for (const auto& c : cases) {
    auto current = write_run(
        c.name, c.config,
        timed_match(
            c.a_speed, c.b_speed,
            c.old_logs ? std::nullopt : std::optional(recorded_engines(c.a_digest, c.b_digest))));
    auto report = compare(c.old_logs ? old_baseline : baseline, current);
    ASSERT_TRUE(report) << report.error().display();
    const ComparisonSignal& nps = report->signals[1];
    EXPECT_EQ(nps.status, c.nps) << c.name << ": " << nps.detail;
    EXPECT_TRUE(nps.detail.starts_with(c.detail)) << c.name << ": " << nps.detail;
    EXPECT_EQ(report->verdict, c.verdict) << c.name << ": " << report->verdict_reason;
    if (c.nps == Regressed && !c.old_logs) {
      EXPECT_NE(nps.detail.find("; the anchor changed: A's binary changed: Alpha "
                                "(aaaaaaaaaaaa) \u2192 Alpha (cccccccccccc); speed is taken over "
                                "the wall clock, since neither run records CPU time of A's "
                                "searches"),
                std::string::npos)
          << nps.detail;
    }
    EXPECT_TRUE(report->warnings.empty()) << c.name << ": " << report->warnings.front();
    EXPECT_EQ(report->verdict_notes,
              c.note.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.note})
        << c.name;
    EXPECT_TRUE(report->verdict_reason.starts_with(c.reason))
        << c.name << ": " << report->verdict_reason;
    // The JSON says what the verdict weighed.
    std::string text;
    json::Writer w(text);
    ASSERT_TRUE(write_comparison_report_json(w, *report));
    auto parsed = json::parse(text);
    ASSERT_TRUE(parsed);
    std::string status;
    json::Writer status_writer(status);
    write_signal_status_json(status_writer, nps.status);
    const json::Value& json_nps = (*parsed->find("signals")->as_array())[1];
    EXPECT_EQ("\"" + *json_nps.find("status")->as_string() + "\"", status) << c.name;
    const json::Value* notes = parsed->find("verdict_notes");
    ASSERT_NE(notes, nullptr) << c.name;
    EXPECT_EQ(notes->as_array()->size(), c.note.empty() ? 0u : 1u) << c.name;
    if (!c.note.empty()) {
      EXPECT_EQ(*(*notes->as_array())[0].as_string(), c.note) << c.name;
    }
  }
}

// With the CPU time of the searches recorded, speed is nodes per CPU-second, which the machine's
// load does not move: it is judged whatever changed of the engines' files, so a rebuild as fast
// as before passes however busy the machine was (within what two runs differ by, which no 5%
// change can be told from), and an engine slower behind an unchanged command (a wrapper script,
// an interpreter) is found. A changed name is a changed engine, named with both names.
TEST_F(ComparisonTest, SpeedOverCpuTimeIsJudgedWhateverChangedOfTheFiles) {
  const std::string a1(64, 'a');
  const std::string a2(64, 'c');
  const std::string b1(64, 'b');
  const std::string kProxy = R"(
format = "match"
seed = 3
[[engine]]
name = "A"
cmd = "python3"
args = ["engine.py"]
[[engine]]
name = "B"
cmd = "b"
)";
  auto baseline = write_run("baseline", kConfig,
                            timed_match(1000, 1000, recorded_engines(a1, b1), {1000, 1000}));
  auto proxy =
      write_run("proxy", kProxy, timed_match(1000, 1000, recorded_engines(a1, b1), {1000, 1000}));
  using enum SignalStatus;
  const struct {
    const char* name;
    fs::path baseline;
    std::string config;
    std::vector<Event> current;
    SignalStatus nps;
    ComparisonVerdict verdict;
    std::string detail;  // what the speed's detail holds
    std::string anchor_engine;
  } cases[] = {
      {"rebuilt in place as fast, on a machine twice as busy", baseline, kConfig,
       timed_match(500, 500, recorded_engines(a2, b1), {1000, 1000}), Inconclusive,
       ComparisonVerdict::Pass,
       "nodes per CPU-second relative to the opponent's vary too much to measure a 5% speed "
       "change",
       "A's binary changed: Alpha (aaaaaaaaaaaa) \u2192 Alpha (cccccccccccc)"},
      {"unchanged wrapper, its target 1.25 times as slow", baseline, kConfig,
       timed_match(800, 1000, recorded_engines(a1, b1), {800, 1000}), Regressed,
       ComparisonVerdict::Regression, "; nothing recorded of the anchor changed",
       "A's binary is unchanged: Alpha (aaaaaaaaaaaa)"},
      {"python3 proxy, its script twice as slow", proxy, kProxy,
       timed_match(1000, 1000, recorded_engines(a1, b1), {500, 1000}), Regressed,
       ComparisonVerdict::Regression,
       "; floor 0.0550 (the wider floor of an engine behind an interpreter: python3)",
       "A's binary is unchanged: Alpha (aaaaaaaaaaaa)"},
      // The interpreter's own work moves the relative speed between runs: a change within that
      // is not measured.
      {"python3 proxy, its script 1.19 times as slow", proxy, kProxy,
       timed_match(1000, 1000, recorded_engines(a1, b1), {840, 1000}), Inconclusive,
       ComparisonVerdict::Pass, "nodes per CPU-second relative to the opponent's vary too much",
       "A's binary is unchanged: Alpha (aaaaaaaaaaaa)"},
      {"renamed, same file, as fast", baseline, kConfig,
       timed_match(1000, 1000, recorded_engines(a1, b1, "Alpha 2"), {1000, 1000}), Inconclusive,
       ComparisonVerdict::Pass, "nodes per CPU-second",
       "A's engine changed its name: Alpha \u2192 Alpha 2, from the same binary (aaaaaaaaaaaa)"},
      {"renamed, same file, slower", baseline, kConfig,
       timed_match(1000, 1000, recorded_engines(a1, b1, "Alpha 2"), {700, 1000}), Regressed,
       ComparisonVerdict::Regression,
       "; the anchor changed: A's engine changed its name: Alpha \u2192 Alpha 2",
       "A's engine changed its name: Alpha \u2192 Alpha 2, from the same binary (aaaaaaaaaaaa)"},
      {"the current run's CPU time unread", baseline, kConfig,
       timed_match(1000, 1000, recorded_engines(a1, b1)), Stable, ComparisonVerdict::Pass,
       "; speed is taken over the wall clock, since the current run records no CPU time of A's "
       "searches",
       "A's binary is unchanged: Alpha (aaaaaaaaaaaa)"},
  };
  for (const auto& c : cases) {
    auto current = write_run(c.name, c.config, c.current);
    auto report = compare(c.baseline, current);
    ASSERT_TRUE(report) << report.error().display();
    const ComparisonSignal& nps = report->signals[1];
    EXPECT_EQ(nps.status, c.nps) << c.name << ": " << nps.detail;
    EXPECT_NE(nps.detail.find(c.detail), std::string::npos) << c.name << ": " << nps.detail;
    EXPECT_EQ(report->verdict, c.verdict) << c.name << ": " << report->verdict_reason;
    ASSERT_TRUE(report->changes.anchor_binary);
    EXPECT_EQ(report->changes.anchor_binary->text, c.anchor_engine) << c.name;
  }
}

// An opponent that gave itself another name from the same file is another opponent: the score
// against it is not judged, and the verdict says so.
TEST_F(ComparisonTest, AnOpponentThatChangedItsNameIsAChangedOpponent) {
  const std::string a1(64, 'a');
  const std::string b1(64, 'b');
  auto baseline = write_run("baseline", kConfig,
                            timed_match(1000, 1000, recorded_engines(a1, b1), {1000, 1000}));
  auto current =
      write_run("current", kConfig,
                timed_match(1000, 1000, recorded_engines(a1, b1, "Alpha", "Beta 2"), {1000, 1000}));
  auto report = compare(baseline, current);
  ASSERT_TRUE(report) << report.error().display();
  EXPECT_EQ(report->signals[0].status, SignalStatus::Inconclusive);
  EXPECT_EQ(report->signals[0].detail,
            "a score against a changed opponent says nothing of the anchor: B's engine changed "
            "its name: Beta \u2192 Beta 2, from the same binary (bbbbbbbbbbbb)");
  EXPECT_EQ(report->signals[0].note, "the opponent's name changed");
  EXPECT_EQ(report->verdict, ComparisonVerdict::Inconclusive);
}

// A score against an opponent that changed says nothing of the anchor, however far it moved: A
// the same, B searching shallower, is neither a pass nor a regression, either way round. The
// anchor's own failures are still its own.
TEST_F(ComparisonTest, AScoreAgainstAChangedOpponentIsNotJudged) {
  const std::string kShallower = kConfig + "depth = 3\n";  // B's entry is the last
  auto crashing_events = match(40, 20);
  for (auto& e : crashing_events) {
    if (auto* ended = std::get_if<GameEnded>(&e); ended && ended->game > 34) {
      ended->result = {GameOutcome::BlackWins, Termination::EngineCrash, Color::White, {}};
    }
  }
  auto even = write_run("even", kConfig, match(40, 20));
  auto stronger = write_run("stronger", kShallower, match(40, 36));
  auto weaker = write_run("weaker", kShallower, match(40, 4));
  auto crashing = write_run("crashing", kShallower, crashing_events);
  const struct {
    fs::path baseline;
    fs::path current;
    ComparisonVerdict verdict;
    SignalStatus failure_rate;
  } cases[] = {
      {even, stronger, ComparisonVerdict::Inconclusive, SignalStatus::Stable},
      {even, weaker, ComparisonVerdict::Inconclusive, SignalStatus::Stable},
      {stronger, even, ComparisonVerdict::Inconclusive, SignalStatus::Stable},
      {even, crashing, ComparisonVerdict::Regression, SignalStatus::Regressed},
  };
  for (const auto& c : cases) {
    auto report = compare(c.baseline, c.current);
    ASSERT_TRUE(report) << report.error().display();
    const ComparisonSignal& score = report->signals[0];
    EXPECT_EQ(score.status, SignalStatus::Inconclusive) << c.current;
    EXPECT_EQ(score.detail,
              "a score against a changed opponent says nothing of the anchor: the opponent's "
              "configuration changed (/engine/1/depth)");
    EXPECT_EQ(report->signals[2].status, c.failure_rate) << c.current;
    EXPECT_EQ(report->verdict, c.verdict) << c.current << ": " << report->verdict_reason;
  }
}

// A log of the previous release recorded the digest of each engine's command file alone; a run
// that reads the engines' processes records it too, and the two compare by it, saying so. So an
// untouched engine behind a wrapper is unchanged and the score against it judged, while an edited
// wrapper is a changed one; what runs in no file stays unknown.
TEST_F(ComparisonTest, ALogOfThePreviousReleaseComparesByTheCommandsFile) {
  const std::string a_command(64, 'a');
  const std::string b_command(64, 'b');
  const std::string b_edited(64, 'e');
  const std::string a_read(64, '1');
  const std::string b_read(64, '2');
  // Read from the processes: the digest of every file, and the command's own.
  const auto read = [&](const std::string& a_cmd, const std::string& b_cmd, bool a_unknown) {
    EngineIdentity a{"A", a_read, "Alpha"};
    EngineIdentity b{"B", b_read, "Beta"};
    a.programs = {"/engines/a.sh", "/usr/games/stockfish"};
    b.programs = {"/usr/bin/python3.11", "/engines/relay.py"};
    b.interpreter = "python3.11";
    for (EngineIdentity* e : {&a, &b}) e->processes_read = true;
    a.command_sha256 = a_cmd;
    b.command_sha256 = b_cmd;
    if (a_unknown) {
      a.sha256.reset();
      a.program_unknown = true;
    }
    return RunEnvironmentCaptured{kHost, {}, {{a, b}}};
  };
  auto old = write_run("old", kConfig,
                       timed_match(1000, 1000, recorded_engines(a_command, b_command), {1000, 1000}));
  auto untouched = write_run("untouched", kConfig,
                             timed_match(1000, 1000, read(a_command, b_command, false), {1000, 1000}));
  auto edited = write_run("edited", kConfig,
                          timed_match(1000, 1000, read(a_command, b_edited, false), {1000, 1000}));
  auto unknown = write_run("unknown", kConfig,
                           timed_match(1000, 1000, read(a_command, b_command, true), {1000, 1000}));
  const std::string kOnlyBaseline = "; the baseline run recorded only the command's file";
  const struct {
    const char* name;
    fs::path baseline;
    fs::path current;
    std::string a;
    std::string b;
    std::string score_note;
  } cases[] = {
      {"untouched", old, untouched,
       "A's binary is unchanged: Alpha (aaaaaaaaaaaa)" + kOnlyBaseline,
       "B's binary is unchanged: Beta (bbbbbbbbbbbb)" + kOnlyBaseline, ""},
      {"the other way round", untouched, old,
       "A's binary is unchanged: Alpha (aaaaaaaaaaaa); the current run recorded only the "
       "command's file",
       "B's binary is unchanged: Beta (bbbbbbbbbbbb); the current run recorded only the "
       "command's file",
       ""},
      {"the opponent's wrapper edited", old, edited,
       "A's binary is unchanged: Alpha (aaaaaaaaaaaa)" + kOnlyBaseline,
       "B's binary changed: Beta (bbbbbbbbbbbb) \u2192 Beta (eeeeeeeeeeee)" + kOnlyBaseline,
       "the opponent's binary changed"},
      {"the anchor's program in no file", old, unknown,
       "A's binary is unknown: the current run could not tell which program it ran, so it may "
       "have changed",
       "B's binary is unchanged: Beta (bbbbbbbbbbbb)" + kOnlyBaseline, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto report = compare(c.baseline, c.current);
    ASSERT_TRUE(report) << report.error().display();
    ASSERT_TRUE(report->changes.anchor_binary);
    EXPECT_EQ(report->changes.anchor_binary->text, c.a);
    ASSERT_EQ(report->changes.opponent_binaries.size(), 1u);
    EXPECT_EQ(report->changes.opponent_binaries[0].text, c.b);
    const ComparisonSignal& score = report->signals[0];
    EXPECT_EQ(score.note, c.score_note) << score.detail;
    if (c.score_note.empty()) {
      EXPECT_NE(score.status, SignalStatus::Inconclusive) << score.detail;
    }
  }
}

// A run that restarted an engine from another program (a build renamed over its path during the
// run) played both: the anchor's score and speed are those of neither, and an opponent so rebuilt
// is a changed opponent. The text and the JSON name each engine's binary, and every change of a
// run that changed it more than once, with its game.
TEST_F(ComparisonTest, AProgramChangedDuringARunIsNamed) {
  const std::string a1(64, 'a');
  const std::string a2(64, 'c');
  const std::string b1(64, 'b');
  const std::string b2(64, 'd');
  const std::string a3(64, 'e');
  // The run's environment again, whole, once its engine `name` restarted from each digest for
  // its game.
  const auto rebuilt = [&](const std::string& name,
                           std::vector<std::pair<std::string, uint64_t>> restarts) {
    auto events = timed_match(1000, 1000, recorded_engines(a1, b1), {1000, 1000});
    auto environment = recorded_engines(a1, b1);
    for (const auto& [digest, game] : restarts) {
      environment.engines->push_back(
          {name, digest, name == "A" ? "Alpha 2" : "Beta 2", false, game});
    }
    events.insert(events.begin() + 12, environment);
    return events;
  };
  auto baseline = write_run("baseline", kConfig,
                            timed_match(1000, 1000, recorded_engines(a1, b1), {1000, 1000}));
  auto anchor = write_run("anchor", kConfig, rebuilt("A", {{a2, 9}}));
  auto opponent = write_run("opponent", kConfig, rebuilt("B", {{b2, 9}}));
  auto twice = write_run("twice", kConfig, rebuilt("A", {{a2, 9}, {a3, 17}}));
  // Recorded as the starts came: the second build for game 4, the first for game 3 (whose start
  // was slower), the second for game 2.
  auto back_and_forth = write_run("back", kConfig, rebuilt("A", {{a2, 4}, {a1, 3}, {a2, 2}}));
  const struct {
    fs::path baseline;
    fs::path current;
    std::string score_note;
    SignalStatus nps;   // the anchor's own speed varies too much to be judged in so few games
    std::string words;  // "binary" of A and B in the JSON
  } cases[] = {
      {baseline, anchor, "the anchor's binary changed during a run", SignalStatus::Inconclusive,
       R"j({"name":"A","binary":"changed during the run","detail":"A's binary changed during the )j"
       R"j(current run, which started it from another program for game 9 (cccccccccccc)"},)j"
       R"j({"name":"B","binary":"unchanged","detail":"B's binary is unchanged: Beta (bbbbbbbbbbbb)"})j"},
      {opponent, baseline, "the opponent's binary changed during a run", SignalStatus::Inconclusive,
       R"j({"name":"A","binary":"unchanged","detail":"A's binary is unchanged: Alpha (aaaaaaaaaaaa)"},)j"
       R"j({"name":"B","binary":"changed during the run","detail":"B's binary changed during the )j"
       R"j(baseline run, which started it from another program for game 9 (dddddddddddd)"})j"},
      {baseline, twice, "the anchor's binary changed during a run", SignalStatus::Inconclusive,
       R"j({"name":"A","binary":"changed during the run","detail":"A's binary changed during the )j"
       R"j(current run, which started it from other programs for games 9 (cccccccccccc) and 17 )j"
       R"j((eeeeeeeeeeee)"},)j"
       R"j({"name":"B","binary":"unchanged","detail":"B's binary is unchanged: Beta (bbbbbbbbbbbb)"})j"},
      {baseline, back_and_forth, "the anchor's binary changed during a run",
       SignalStatus::Inconclusive,
       R"j({"name":"A","binary":"changed during the run","detail":"A's binary changed during the )j"
       R"j(current run, which started it from other programs for games 2 (cccccccccccc), 3 )j"
       R"j((aaaaaaaaaaaa, the first one again) and 4 (cccccccccccc)"},)j"
       R"j({"name":"B","binary":"unchanged","detail":"B's binary is unchanged: Beta (bbbbbbbbbbbb)"})j"},
  };
  for (const auto& c : cases) {
    auto report = compare(c.baseline, c.current);
    ASSERT_TRUE(report) << report.error().display();
    EXPECT_EQ(report->signals[0].status, SignalStatus::Inconclusive) << report->signals[0].detail;
    EXPECT_EQ(report->signals[0].note, c.score_note) << report->signals[0].detail;
    EXPECT_EQ(report->signals[1].status, c.nps) << report->signals[1].detail;
    EXPECT_NE(report->signals[1].detail.find("changed during the"), std::string::npos)
        << report->signals[1].detail;
    EXPECT_EQ(report->verdict, ComparisonVerdict::Inconclusive) << report->verdict_reason;
    std::string text;
    json::Writer w(text);
    ASSERT_TRUE(write_comparison_report_json(w, *report));
    auto parsed = json::parse(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(json::to_compact(*parsed->find("engines")), "[" + c.words + "]");
  }
}

TEST_F(ComparisonTest, ATornLastLineIsLeftOutWithAWarning) {
  auto dir = write_run("run", kConfig, match(2, 1), "{\"seq\":");
  auto report = compare(dir, dir);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->baseline.games, 2u);
  ASSERT_EQ(warnings_.size(), 2u);  // once per reading of the log
  EXPECT_TRUE(warnings_[0].starts_with("warning: event log ends with a torn line: "));
}

TEST_F(ComparisonTest, MissingOrBrokenFilesAreErrors) {
  auto good = write_run("good", kConfig, match(2, 1));
  fs::create_directories(root_ / "empty");
  auto missing = compare(good, root_ / "empty");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), CoreError::Kind::Io);

  auto gap = write_run("gap", kConfig, {});
  std::ofstream(gap / "events.jsonl")
      << *serialize_logged_event({1, 0, 0, TournamentFinished{{}, "completed", {}}}) << "\n";
  auto refused = compare(good, gap);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().display().find("event sequence is not contiguous"), std::string::npos);
}

TEST_F(ComparisonTest, TheJsonReportHasItsMembersInOrder) {
  auto baseline = write_run("baseline", kConfig, match(20, 10, {"A", "B"}, false));
  auto report = compare(baseline, baseline);
  std::string text;
  json::Writer w(text);
  ASSERT_TRUE(write_comparison_report_json(w, *report));
  auto parsed = json::parse(text);
  ASSERT_TRUE(parsed);
  std::vector<std::string> keys;
  for (const auto& m : *parsed->as_object()) keys.push_back(m.key);
  // Unknown hardware leaves "same_hardware" out.
  EXPECT_EQ(keys, (std::vector<std::string>{"schema_version", "anchor", "baseline", "current",
                                            "config_differences", "signals", "warnings", "verdict",
                                            "verdict_notes", "engines"}));
  std::vector<std::string> run_keys;
  for (const auto& m : *parsed->find("baseline")->as_object()) run_keys.push_back(m.key);
  EXPECT_EQ(run_keys,
            (std::vector<std::string>{"run_dir", "event_name", "format", "participants", "anchor",
                                      "seed", "planned_games", "games", "wdl", "score", "elo",
                                      "elo_error", "los", "failures", "speed", "finished",
                                      "stop_cause", "started_ms", "updated_ms"}));
  EXPECT_EQ(*parsed->find("verdict")->as_string(), "pass");
  // The pass left speed unjudged, and says so.
  EXPECT_EQ(json::to_compact(*parsed->find("verdict_notes")),
            R"(["speed not judged: the hardware is unknown"])");
}

}  // namespace
}  // namespace vantorelle
