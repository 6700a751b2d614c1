// The compliance test against the fake engine's misbehaviours and against real engines.
#include "diagnostics/compliance.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vantorelle {
namespace {

using namespace std::chrono_literals;

// One expected entry in a report, compared field by field with the check at the same position.
// Brace initialisers fill the fields in this order (id, status, detail, summary), so only
// four-element entries such as kQuit set a summary. A detail equal to kAnyDetail asks only that
// some detail be present; any other value, absent included, must match exactly.
struct Expected {
  std::string id;
  std::optional<CheckStatus> status;     // nothing: either way
  std::optional<std::string> detail;     // nothing: no detail
  std::optional<std::string> summary{};  // nothing: not looked at
};

// The detail of a failed write names the operating system's error.
const std::string kAnyDetail = "(any)";

// One run of the fake engine. The name becomes the test's suffix, engine_flags are handed to the
// fake engine as its arguments, and checks must appear in exactly this order. stop_after is copied
// into the options, and only BestmoveBeforeStop raises it above the 100 ms default.
struct ComplianceCase {
  std::string name;
  std::vector<std::string> engine_flags;
  std::vector<Expected> checks;
  std::chrono::milliseconds stop_after = 100ms;
};

// The checks of a healthy run, in the order the report lists them. Each passes with no detail,
// except that the handshake counts the fake engine's advertised options and quit also has its
// summary compared.
const Expected kLaunched{"process.launch", CheckStatus::Pass, std::nullopt};
// Four options is what the fake engine advertises with no flags. With --duplicate-option it
// advertises a fifth, and that case expects "5 option(s) advertised".
const Expected kHandshake{"uci.handshake", CheckStatus::Pass, "4 option(s) advertised"};
const Expected kIdentity{"uci.identity", CheckStatus::Pass, std::nullopt};
const Expected kOptions{"uci.options", CheckStatus::Pass, std::nullopt};
const Expected kReady{"uci.ready", CheckStatus::Pass, std::nullopt};
const Expected kNewGameReady{"uci.new_game_ready", CheckStatus::Pass, std::nullopt};
const Expected kSearch{"uci.search", CheckStatus::Pass, std::nullopt};
const Expected kStop{"uci.stop", CheckStatus::Pass, std::nullopt};
const Expected kQuit{"uci.quit", CheckStatus::Pass, std::nullopt,
                     "engine exited cleanly after quit"};
// A reply that did not come within the deadline (ComplianceModes gives 3 s), with the key that
// gives longer, which the command names as its own option.
const std::string kNoResponse =
    "timeout waiting for engine response within `start-timeout` (3000 ms); if it is slow to "
    "answer, raise `start-timeout`";
// A dead engine cannot pass the quit check, whatever becomes of the "quit" sent to its pipe.
const std::string kQuitDead = "engine was no longer running when quit was due";

// A value-parameterised fixture with no state of its own: each ComplianceCase instantiated below
// runs RecordsEachCheck once.
class ComplianceModes : public testing::TestWithParam<ComplianceCase> {};

// Runs the compliance suite against the fake engine with the case's flags, then compares the
// report with the expected checks and with the fake engine's fixed identity.
TEST_P(ComplianceModes, RecordsEachCheck) {
  const auto& c = GetParam();
  // VANTORELLE_TOOL_FAKE_ENGINE is the build's path to the fake engine binary.
  ComplianceOptions options{.cmd = VANTORELLE_TOOL_FAKE_ENGINE, .args = c.engine_flags};
  // Long enough for a loaded machine; only the misbehaving engines wait it out.
  options.timeout = 3s;
  options.stop_after = c.stop_after;
  ComplianceReport report = run_compliance(options);
  // ASSERT rather than EXPECT, so that a report of the wrong length ends the test before the loop
  // indexes report.checks past its end.
  ASSERT_EQ(report.checks.size(), c.checks.size());
  bool failed = false;
  for (size_t i = 0; i < c.checks.size(); ++i) {
    // Labels any failure inside this iteration with the check's id, so a mismatch in, say,
    // uci.stop can be told apart from one in uci.search.
    SCOPED_TRACE(c.checks[i].id);
    EXPECT_EQ(report.checks[i].id, c.checks[i].id);
    if (c.checks[i].status) {
      EXPECT_EQ(report.checks[i].status, *c.checks[i].status);
    }
    if (c.checks[i].summary) {
      EXPECT_EQ(report.checks[i].summary, *c.checks[i].summary);
    }
    // An optional<string> equals a string only when it holds that string. So this branch runs only
    // for kAnyDetail, and an expected nullopt falls through to the exact comparison, which then
    // demands that the report carry no detail.
    if (c.checks[i].detail == kAnyDetail) {
      EXPECT_TRUE(report.checks[i].detail);
    } else {
      EXPECT_EQ(report.checks[i].detail, c.checks[i].detail);
    }
    // Only Fail counts against compliance; a Warning does not. In BannerIsOnlyAWarning,
    // uci.handshake_noise is a Warning, so failed stays false and the report must still be
    // compliant.
    failed = failed || report.checks[i].status == CheckStatus::Fail;
  }
  EXPECT_EQ(report.compliant, !failed);
  EXPECT_EQ(report.engine_name, "Fake Engine");
  EXPECT_EQ(report.author, "vantorelle tests");
  EXPECT_FALSE(report.benchmark);
  // Only the prefix of the hardware fingerprint is fixed; the rest varies with the machine.
  EXPECT_TRUE(report.hardware.fingerprint.starts_with("hw-v1-"));
}

// The expected lists encode how far a run goes. After a failed handshake (NoUciok) the report
// stops at two checks, while later failures leave every following check listed. Once the process
// has died at the search, quit fails with a summary saying so, and the detail adds the signal name
// when the engine was killed. The lambda turns each case's name into the test's name.
INSTANTIATE_TEST_SUITE_P(
    FakeEngine, ComplianceModes,
    testing::Values(
        ComplianceCase{"Healthy",
                       {},
                       {kLaunched, kHandshake, kIdentity, kOptions, kReady, kNewGameReady, kSearch,
                        kStop, kQuit}},
        ComplianceCase{
            "NoUciok",
            {"--no-uciok"},
            {kLaunched,
             {"uci.handshake", CheckStatus::Fail,
              "timeout waiting for uciok: did not finish its UCI handshake within `start-timeout` "
              "(3000 ms): no uciok came; if it is slow to start, raise `start-timeout`"}}},
        ComplianceCase{"BannerIsOnlyAWarning",
                       {"--banner", "Fake 1.0 by the testers"},
                       {kLaunched,
                        kHandshake,
                        kIdentity,
                        kOptions,
                        {"uci.handshake_noise", CheckStatus::Warning, "Fake 1.0 by the testers"},
                        kReady,
                        kNewGameReady,
                        kSearch,
                        kStop,
                        kQuit}},
        ComplianceCase{"OptionNamedTwiceInTwoLetterCases",
                       {"--duplicate-option"},
                       {kLaunched,
                        {"uci.handshake", CheckStatus::Pass, "5 option(s) advertised"},
                        kIdentity,
                        {"uci.options", CheckStatus::Fail, "malformed: ; duplicate: hash"},
                        kReady,
                        kNewGameReady,
                        kSearch,
                        kStop,
                        kQuit}},
        // The early reply comes at once, well inside the long watch.
        ComplianceCase{"BestmoveBeforeStop",
                       {"--eager-infinite"},
                       {kLaunched,
                        kHandshake,
                        kIdentity,
                        kOptions,
                        kReady,
                        kNewGameReady,
                        kSearch,
                        {"uci.stop", CheckStatus::Fail,
                         "engine returned bestmove before stop during go infinite"},
                        kQuit},
                       3s},
        ComplianceCase{"IllegalBestmove",
                       {"--reply", "illegal"},
                       {kLaunched,
                        kHandshake,
                        kIdentity,
                        kOptions,
                        kReady,
                        kNewGameReady,
                        {"uci.search", CheckStatus::Fail,
                         "bestmove is illegal in the supplied start position: a1a2"},
                        {"uci.stop", CheckStatus::Fail,
                         "bestmove is illegal in the supplied start position: a1a2"},
                        kQuit}},
        ComplianceCase{"BareBestmove",
                       {"--reply", "bare"},
                       {kLaunched,
                        kHandshake,
                        kIdentity,
                        kOptions,
                        kReady,
                        kNewGameReady,
                        {"uci.search", CheckStatus::Fail, kNoResponse},
                        {"uci.stop", CheckStatus::Fail, kNoResponse},
                        kQuit}},
        ComplianceCase{
            "NoReadyok",
            {"--no-readyok"},
            {kLaunched,
             kHandshake,
             kIdentity,
             kOptions,
             {"uci.ready", CheckStatus::Fail, kNoResponse},
             {"uci.new_game_ready", CheckStatus::Fail, kNoResponse},
             kSearch,
             kStop,
             kQuit}},
        ComplianceCase{"IgnoresQuit",
                       {"--ignore-quit"},
                       {kLaunched,
                        kHandshake,
                        kIdentity,
                        kOptions,
                        kReady,
                        kNewGameReady,
                        kSearch,
                        kStop,
                        {"uci.quit", CheckStatus::Fail,
                         "no exit after quit within `start-timeout` (3000 ms); if it is slow to "
                         "answer, raise `start-timeout`",
                         "engine required forced termination after quit"}}},
        ComplianceCase{
            "ExitsAtTheSearch",
            {"--exit-on", "go"},
            {kLaunched,
             kHandshake,
             kIdentity,
             kOptions,
             kReady,
             kNewGameReady,
             {"uci.search", CheckStatus::Fail, "engine process disconnected"},
             {"uci.stop", CheckStatus::Fail, kAnyDetail},
             {"uci.quit", CheckStatus::Fail, "engine exited during an earlier check", kQuitDead}}},
        ComplianceCase{"KilledAtTheSearch",
                       {"--exit-on", "go", "--crash-signal", "9"},
                       {kLaunched,
                        kHandshake,
                        kIdentity,
                        kOptions,
                        kReady,
                        kNewGameReady,
                        {"uci.search", CheckStatus::Fail, "engine process disconnected"},
                        {"uci.stop", CheckStatus::Fail, kAnyDetail},
                        {"uci.quit", CheckStatus::Fail,
                         "engine exited during an earlier check (killed by SIGKILL)", kQuitDead}}}),
    [](const auto& tested) { return tested.param.name; });

// Launching a path that does not exist yields only the launch check, and nothing about the engine
// is learnt.
TEST(Compliance, AnEngineThatCannotStartHasOneFailedCheck) {
  ComplianceReport report = run_compliance({.cmd = "/nonexistent/dir/engine.exe"});
  ASSERT_EQ(report.checks.size(), 1u);
  EXPECT_EQ(report.checks[0].id, "process.launch");
  EXPECT_EQ(report.checks[0].status, CheckStatus::Fail);
  EXPECT_EQ(report.checks[0].summary, "engine process could not be launched");
  // Only the start of the detail is fixed. The streamed detail shows the whole text when the
  // prefix does not match.
  EXPECT_TRUE(report.checks[0].detail->starts_with(
      "engine 'engine': spawn '/nonexistent/dir/engine.exe': No such file or directory"))
      << *report.checks[0].detail;
  EXPECT_FALSE(report.engine_name);
  EXPECT_FALSE(report.author);
  EXPECT_TRUE(report.options.empty());
  EXPECT_FALSE(report.compliant);
}

// The shell reads one line (the "uci" sent to it), prints two id lines and exits with status 0
// without ever sending uciok. The identity it gave is still reported, with "  A " trimmed to "A".
TEST(Compliance, AnEngineThatExitsDuringTheHandshakeKeepsWhatItSaid) {
  ComplianceReport report = run_compliance(
      {.cmd = "/bin/sh", .args = {"-c", "read line; echo 'id name Shell'; echo 'id author  A '"}});
  ASSERT_EQ(report.checks.size(), 2u);
  EXPECT_EQ(report.checks[1].summary, "engine did not complete the UCI handshake");
  EXPECT_EQ(report.checks[1].detail, "engine exited before uciok (exit status 0)");
  EXPECT_EQ(report.engine_name, "Shell");
  EXPECT_EQ(report.author, "A");
  EXPECT_FALSE(report.compliant);
}

// An engine that exits at once is gone before "uci" is written or after it, as the race falls:
// either way the handshake's failure gives its exit status and its last words, on every try.
TEST(Compliance, AnEngineThatExitsAtOnceIsQuotedOnEveryTry) {
  // Each attempt is a fresh run. Repeating ten times gives both orderings of the race a chance to
  // occur, and each must produce the same detail.
  for (int attempt = 0; attempt < 10; ++attempt) {
    SCOPED_TRACE(attempt);
    ComplianceReport report =
        run_compliance({.cmd = "/bin/sh", .args = {"-c", "echo 'no weights found' >&2; exit 3"}});
    ASSERT_EQ(report.checks.size(), 2u);
    EXPECT_EQ(report.checks[1].summary, "engine did not complete the UCI handshake");
    EXPECT_EQ(report.checks[1].detail,
              "engine exited before uciok (exit status 3); it wrote nothing on its standard "
              "output; on its standard error it wrote \"no weights found\"");
  }
}

// Runs against an installed Stockfish with a 60 s timeout. Every check must pass except the
// banner, which Stockfish prints before answering "uci" and which is reported as
// uci.handshake_noise, a warning. That check sits between uci.options and uci.ready, as in
// BannerIsOnlyAWarning.
TEST(Compliance, StockfishIsCompliantAndItsBannerIsOnlyAWarning) {
  ComplianceReport report = run_compliance({.cmd = "/usr/games/stockfish", .timeout = 60s});
  EXPECT_TRUE(report.compliant);
  ASSERT_TRUE(report.engine_name);
  EXPECT_TRUE(report.engine_name->starts_with("Stockfish"));
  EXPECT_FALSE(report.options.empty());
  std::vector<std::string> ids;
  for (const auto& check : report.checks) {
    ids.push_back(check.id);
    if (check.id == "uci.handshake_noise") {
      EXPECT_EQ(check.status, CheckStatus::Warning);
      EXPECT_TRUE(check.detail->starts_with("Stockfish")) << *check.detail;
    } else {
      // value_or lets the message print even when the check has no detail.
      EXPECT_EQ(check.status, CheckStatus::Pass) << check.id << ": " << check.detail.value_or("");
    }
  }
  EXPECT_EQ(ids,
            (std::vector<std::string>{"process.launch", "uci.handshake", "uci.identity",
                                      "uci.options", "uci.handshake_noise", "uci.ready",
                                      "uci.new_game_ready", "uci.search", "uci.stop", "uci.quit"}));
}

// Fairymax starts, so the launch passes, but it sends no uciok within the 2000 ms timeout. As with
// any failed handshake, the report ends after two checks.
TEST(Compliance, FairymaxDoesNotSpeakUci) {
  ComplianceReport report =
      run_compliance({.cmd = "/usr/games/fairymax", .timeout = std::chrono::milliseconds(2000)});
  ASSERT_EQ(report.checks.size(), 2u);
  EXPECT_EQ(report.checks[0].status, CheckStatus::Pass);
  EXPECT_EQ(report.checks[1].id, "uci.handshake");
  EXPECT_EQ(report.checks[1].status, CheckStatus::Fail);
  EXPECT_EQ(report.checks[1].summary, "engine did not complete the UCI handshake");
  EXPECT_FALSE(report.compliant);
}

// One line to judge. A failure of nullopt means the line must be accepted; otherwise it is the
// exact message expected.
struct BestmoveCase {
  std::string name;
  std::string line;
  std::optional<std::string> failure;
};

class BestmoveLines : public testing::TestWithParam<BestmoveCase> {};

// check_bestmove_legal returns no value for an acceptable line and a message otherwise, judging
// the move against the standard start position.
TEST_P(BestmoveLines, AreJudgedInTheStartPosition) {
  EXPECT_EQ(check_bestmove_legal(GetParam().line), GetParam().failure);
}

// Leading blanks, a tab between words and a trailing ponder move are all accepted. A missing move
// is reported as malformed, echoing the whole line with its trailing spaces. The null move 0000
// parses but counts as illegal, as does e2e5, since a pawn cannot advance three squares.
INSTANTIATE_TEST_SUITE_P(
    Lines, BestmoveLines,
    testing::Values(BestmoveCase{"Legal", "bestmove e2e4", std::nullopt},
                    BestmoveCase{"LegalWithPonder", "bestmove g1f3 ponder g8f6", std::nullopt},
                    BestmoveCase{"LeadingBlanks", "  bestmove\te2e4", std::nullopt},
                    BestmoveCase{"Illegal", "bestmove e2e5",
                                 "bestmove is illegal in the supplied start position: e2e5"},
                    BestmoveCase{"NoMove", "bestmove   ", "malformed bestmove line: bestmove   "},
                    BestmoveCase{"NullMove", "bestmove 0000",
                                 "bestmove is illegal in the supplied start position: 0000"}),
    [](const auto& tested) { return tested.param.name; });

}  // namespace
}  // namespace vantorelle
