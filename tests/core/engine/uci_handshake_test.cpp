// UciEngine's handshake, option setup and new game against the scripted fake engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "engine/protocol_signs.hpp"
#include "uci_test_support.hpp"

namespace vantorelle {
namespace {

using namespace std::chrono_literals;
using testing::sent_lines;
using testing::transcript_entries;

using Lines = std::vector<std::string>;

class UciHandshake : public testing::FakeEngineTest {};

TEST_F(UciHandshake, ReadsIdentityAndOptionsThenSetsUpTheEngine) {
  auto& engine = start({}, [](EngineProfile& p) {
    p.init = {"debug on"};
    p.ponder = true;
    p.options = {{"Threads", std::int64_t{2}},
                 {"Hash", std::int64_t{64}},
                 {"Style", std::string("Risky Play")},
                 {"Own Book", true}};
  });
  EXPECT_EQ(engine.id_name(), "Fake Engine");
  std::vector<std::string> names;
  for (const auto& option : engine.options()) names.push_back(option.name);
  EXPECT_EQ(names, (Lines{"Hash", "Threads", "Ponder", "UCI_Chess960"}));
  EXPECT_EQ(engine.options()[0], (UciOption{"Hash", "spin", "16", 1, 1024, {}}));
  // Options in byte order of their names, whether the engine declared them or not.
  EXPECT_EQ(
      sent_lines(transcript()),
      (Lines{"debug on", "uci", "setoption name Ponder value true", "setoption name Hash value 64",
             "setoption name Own Book value true", "setoption name Style value Risky Play",
             "setoption name Threads value 2", "isready"}));
  EXPECT_TRUE(engine.is_alive());
}

TEST_F(UciHandshake, PonderIsOnlySetWhenDeclared) {
  start({"--no-options"}, [](EngineProfile& p) { p.ponder = true; });
  EXPECT_EQ(sent_lines(transcript()), (Lines{"uci", "isready"}));
  start({}, [](EngineProfile& p) { p.ponder = false; });
  EXPECT_EQ(sent_lines(transcript()),
            (Lines{"uci", "setoption name Ponder value false", "isready"}));
}

TEST_F(UciHandshake, FailuresNameTheEngineAndTheStep) {
  struct Case {
    std::string what;
    std::string cmd;
    std::vector<std::string> args;
    std::uint64_t start_timeout_ms;  // generous where the engine has to speak before it ends
    std::string error;               // the display text, or its beginning for an OS error
    bool keeps_process = false;      // failed after "uciok"
    bool alive = false;
  };
  // The failures a run's log tells as starts that timed out with the engine still running.
  const std::set<std::string> timed_out = {"no uciok", "slower than the start timeout",
                                           "no readyok"};
  std::vector<Case> cases = {
      {"no uciok",
       VANTORELLE_TOOL_FAKE_ENGINE,
       {"--no-uciok"},
       200,
       "engine 'fake': did not finish its UCI handshake"},
      {"slower than the start timeout",
       VANTORELLE_TOOL_FAKE_ENGINE,
       {"--start-delay", "1000"},
       100,
       "engine 'fake': did not finish its UCI handshake"},
      {"exits at uci",
       VANTORELLE_TOOL_FAKE_ENGINE,
       {"--exit-on", "uci"},
       20000,
       "engine 'fake': engine exited during handshake"},
      {"no readyok",
       VANTORELLE_TOOL_FAKE_ENGINE,
       {"--no-readyok"},
       3000,
       "engine 'fake': timeout waiting for readyok within `start-timeout` (",
       true,
       true},
      {"exits at isready",
       VANTORELLE_TOOL_FAKE_ENGINE,
       {"--exit-on", "isready"},
       20000,
       "engine 'fake': engine exited before readyok",
       true,
       false},
      // PolyGlot without its ini file: its words say why, and no other protocol is guessed.
      {"an adapter that gives up",
       VANTORELLE_TOOL_FAKE_ENGINE,
       {"--hello",
        "tellusererror POLYGLOT: main(): Can't open config file \"polyglot.ini\": No such file or "
        "directory",
        "--exit-on", "uci"},
       20000,
       "engine 'fake': could not start: it said \"POLYGLOT: main(): Can't open config file "
       "\"polyglot.ini\": No such file or directory\"; engine exited during handshake (exit status "
       "3)"},
      {"cannot start",
       "/nonexistent/engine",
       {},
       20000,
       "engine 'fake': spawn '/nonexistent/engine': "},
  };
  const std::string no_uciok = "engine 'fake': did not finish its UCI handshake";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto profile = testing::fake_profile(c.args);
    profile.cmd = c.cmd;
    std::optional<UciEngine> engine;
    Result<void> started;
    // A busy machine may start the engine too late for a timeout meant for a later step: the
    // timeout doubles until the engine got that far.
    for (auto timeout = c.start_timeout_ms;; timeout *= 2) {
      profile.start_timeout_ms = timeout;
      engine.emplace(profile, std::nullopt);
      started = engine->start();
      if (started || c.error.starts_with(no_uciok) || timeout >= 60'000 ||
          !started.error().display().starts_with(no_uciok)) {
        break;
      }
    }
    ASSERT_FALSE(started);
    EXPECT_TRUE(started.error().display().starts_with(c.error)) << started.error().display();
    EXPECT_EQ(start_timed_out(started.error().display()), timed_out.contains(c.what));
    EXPECT_EQ(engine->process() != nullptr, c.keeps_process);
    EXPECT_TRUE(testing::eventually([&] { return engine->is_alive() == c.alive; }));
  }
}

// An engine slow to start under load may have written only its banner when the start timeout
// runs out. While it runs, the error does not judge it: it says how long it waited, what it wrote
// and both ways on, a larger `start-timeout` and a look at the command (left out once it spoke
// UCI). A program that plainly is no UCI engine, one that exited or writes back what it is sent,
// is told so.
TEST_F(UciHandshake, ATimeoutSaysHowLongItWaitedWhatTheEngineWroteAndTheWaysOn) {
  const std::string banner = "Stockfish 15.1 by the Stockfish developers";
  const std::string slow = "; if it is slow to start, raise `start-timeout`";
  const std::string not_uci = "; if it is no UCI engine, check its command";
  struct Case {
    std::string cmd;
    std::vector<std::string> args;
    std::string error;  // after "engine 'fake': ", "{ms}" for the start timeout
  };
  const Case cases[] = {
      {VANTORELLE_TOOL_FAKE_ENGINE,
       {"--hello", banner, "--start-delay", "60000"},
       "did not finish its UCI handshake within `start-timeout` ({ms} ms): no uciok came, and "
       "its only line is \"" +
           banner + "\"" + slow + not_uci},
      {VANTORELLE_TOOL_FAKE_ENGINE,
       {"--start-delay", "60000"},
       "did not finish its UCI handshake within `start-timeout` ({ms} ms): no uciok came, and it "
       "wrote nothing" +
           slow + not_uci},
      {VANTORELLE_TOOL_FAKE_ENGINE,
       {"--no-uciok"},
       "did not finish its UCI handshake within `start-timeout` ({ms} ms): no uciok came" + slow},
      {VANTORELLE_TOOL_FAKE_ENGINE,
       {"--hello", banner, "--exit-on", "uci"},
       "engine exited during handshake (exit status 3); nothing it wrote is UCI: its first line "
       "is \"" +
           banner + "\""},
      {"/bin/cat",
       {},
       "nothing it wrote is UCI: it wrote back what it was sent, first \"uci\", and no uciok "
       "came within {ms} ms: it is no UCI engine"},
  };
  const auto timed_out = [&](std::uint64_t timeout, const std::string& wrote) {
    return "engine 'fake': did not finish its UCI handshake within `start-timeout` (" +
           std::to_string(timeout) + " ms): no uciok came, and " + wrote + slow + not_uci;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    auto profile = testing::fake_profile(c.args);
    profile.cmd = c.cmd;
    Result<void> started;
    std::string expected;
    // A busy machine may start the engine too late to have written anything by the timeout, or
    // more than the banner it writes before reading: the engine is then still running and not
    // yet judged, and the timeout doubles until it got that far. Any other answer is the
    // verdict. The timeouts stay below the engines' start delay, so none can finish its start.
    for (std::uint64_t timeout = 200;; timeout *= 2) {
      profile.start_timeout_ms = timeout;
      UciEngine engine(profile, std::nullopt);
      started = engine.start();
      expected = "engine 'fake': " +
                 std::regex_replace(c.error, std::regex("\\{ms\\}"), std::to_string(timeout));
      if (started || timeout >= 25'600) break;
      const std::string shown = started.error().display();
      const bool unjudged = shown == timed_out(timeout, "it wrote nothing") ||
                            shown == timed_out(timeout, "its only line is \"" + banner + "\"");
      if (shown == expected || !unjudged) break;
    }
    ASSERT_FALSE(started) << "the engine finished a handshake it never finishes";
    EXPECT_EQ(started.error().display(), expected);
    // Only an engine that may be slow timed out; a program that is no engine did not.
    EXPECT_EQ(start_timed_out(expected), expected.find("did not finish") != std::string::npos);
  }
}

TEST_F(UciHandshake, SlowStartWithinTheTimeoutSucceeds) {
  auto& engine = start({"--start-delay", "200"});
  EXPECT_TRUE(engine.is_alive());
  // A timeout too large for the clock is waited for, not taken as already passed.
  auto& patient = start({}, [](EngineProfile& p) { p.start_timeout_ms = UINT64_MAX; });
  EXPECT_TRUE(patient.is_alive());
}

// Engines launched together are written "uci" at launch: the first one's handshake completes
// only once the second has read its own "uci", which a start that wrote it only after the first
// handshake would never let happen (the first would time out). One wait set drives both, as in a
// game worker; the engines quit in the same order either way.
TEST_F(UciHandshake, EnginesLaunchedTogetherAnswerTheirHandshakesSideBySide) {
  const auto gate = dir_.path() / "second-read-uci";
  auto waits = EngineWaitSet::create();
  auto first_profile = testing::fake_profile({"--wait-for", gate.string()});
  first_profile.start_timeout_ms = 30000;
  UciEngine first(first_profile, dir_.path() / "first.log", waits);
  UciEngine second(testing::fake_profile({"--mark-read", gate.string()}),
                   dir_.path() / "second.log", waits);
  first.launch();
  second.launch();
  auto first_started = first.start();
  ASSERT_TRUE(first_started) << first_started.error().display();
  auto second_started = second.start();
  ASSERT_TRUE(second_started) << second_started.error().display();
  for (const auto* log : {"first.log", "second.log"}) {
    // "uci" first and once: written at launch, not again by start().
    const Lines sent = sent_lines(dir_.path() / log);
    ASSERT_FALSE(sent.empty()) << log;
    EXPECT_EQ(sent.front(), "uci") << log;
    EXPECT_EQ(std::ranges::count(sent, "uci"), 1) << log;
    EXPECT_EQ(sent.back(), "isready") << log;
  }
  first.quit();
  second.quit();
}

TEST_F(UciHandshake, TimeoutKillsTheEngineWithItsChildren) {
  auto profile = testing::fake_profile({"--no-uciok", "--spawn-child"});
  pid_t child = 0;
  // The timeout must fall after the engine has told its child, which a busy machine may not
  // reach within a short one: the timeout doubles until it does.
  for (std::uint64_t timeout = 1000; child == 0; timeout *= 2) {
    ASSERT_LE(timeout, 64'000u) << "the engine never told its child";
    profile.start_timeout_ms = timeout;
    ++starts_;
    UciEngine engine(profile, transcript());
    ASSERT_FALSE(engine.start());
    for (const auto& entry : transcript_entries(transcript())) {
      if (entry.starts_with("<< info string child ")) {
        std::string_view pid = std::string_view(entry).substr(21);
        std::from_chars(pid.data(), pid.data() + pid.size(), child);
      }
    }
  }
  EXPECT_TRUE(testing::eventually([&] { return !testing::process_alive(child); }));
}

// Far more lines than a pipe holds, each answered by the engine: written while its answers are
// read, in both protocols; and an engine that reads nothing fails the write at the start timeout.
TEST(EngineInput, WritesNeverWaitOnAnEngineBlockedWritingToUs) {
  const std::string padding(60, 'x');
  struct Case {
    std::string what;
    std::vector<std::string> args;
    bool cecp;
    bool starts;
  };
  const std::vector<Case> cases = {
      {"uci, answering each line", {"--echo-input"}, false, true},
      {"cecp, answering each line", {"--cecp", "--echo-input"}, true, true},
      {"reading nothing", {"--start-delay", "600000"}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto profile = testing::fake_profile(c.args);
    profile.start_timeout_ms = c.starts ? 60'000 : 1000;
    for (int i = 0; i < 2000; ++i) profile.init.push_back("init " + std::to_string(i) + padding);
    for (int i = 0; i < 20'000; ++i) {
      profile.options["Unknown" + std::to_string(i)] = padding;
    }
    std::unique_ptr<Engine> engine;
    if (c.cecp) {
      engine = std::make_unique<CecpEngine>(profile, std::nullopt);
    } else {
      engine = std::make_unique<UciEngine>(profile, std::nullopt);
    }
    auto begun = std::chrono::steady_clock::now();
    auto started = engine->start();
    EXPECT_EQ(started.has_value(), c.starts) << (started ? "" : started.error().display());
    if (!c.starts && !started) {
      auto text = started.error().display();
      EXPECT_TRUE(text.starts_with("engine 'fake': write 'init ")) << text;
      EXPECT_TRUE(text.ends_with(padding + "': the engine stopped reading its input")) << text;
      EXPECT_LT(std::chrono::steady_clock::now() - begun, 50s);
    }
  }
}

TEST_F(UciHandshake, NewGameSwitchesChess960OnAndBackOff) {
  auto& engine = start({});
  ASSERT_TRUE(engine.new_game(VariantKind::Chess960));
  ASSERT_TRUE(engine.new_game(VariantKind::Standard));
  ASSERT_TRUE(engine.new_game(VariantKind::Standard));
  EXPECT_EQ(testing::sent_from(transcript(), "setoption name UCI_Chess960 value true"),
            (Lines{"setoption name UCI_Chess960 value true", "ucinewgame", "isready",
                   // An engine left in Chess960 mode reads e1g1 as a king move.
                   "setoption name UCI_Chess960 value false", "ucinewgame", "isready", "ucinewgame",
                   "isready"}));

  auto& plain = start({"--no-options"});
  ASSERT_TRUE(plain.new_game(VariantKind::Chess960));
  EXPECT_EQ(sent_lines(transcript()), (Lines{"uci", "isready", "ucinewgame", "isready"}));
}

}  // namespace
}  // namespace vantorelle
