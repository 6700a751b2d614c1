// CecpEngine's feature negotiation, options, pings and new games against the scripted fake
// engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "uci_test_support.hpp"

namespace vantorelle {
namespace {

using namespace std::chrono_literals;
using testing::sent_lines;
using Lines = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

class CecpHandshake : public testing::CecpFakeEngineTest {};

TEST_F(CecpHandshake, AcceptsEveryFeatureAndSetsUpTheEngine) {
  auto& engine = start_cecp({"--name", "Deep Thought 2"}, [](EngineProfile& p) {
    p.init = {"hard"};
    p.options = {{"Style", std::string("Solid")}, {"Hash", std::int64_t{64}}, {"Ponder", false}};
  });
  EXPECT_EQ(engine.myname(), "Deep Thought 2");
  ASSERT_EQ(engine.options().size(), 2u);
  EXPECT_EQ(engine.options()[0], (UciOption{"Hash", "spin", "16", 1, 1024, {}}));
  EXPECT_EQ(engine.options()[1].var, (Lines{"Normal", "Solid"}));
  EXPECT_EQ(sent_lines(transcript()),
            (Lines{"hard", "xboard", "protover 2", "accepted myname", "accepted ping",
                   "accepted setboard", "accepted usermove", "accepted option", "accepted option",
                   "accepted done", "option Hash=64", "option Ponder=0", "option Style=Solid",
                   "ping 1"}));
  EXPECT_TRUE(engine.is_alive());

  ASSERT_TRUE(engine.new_game(VariantKind::Chess960));
  ASSERT_TRUE(engine.new_game(VariantKind::Standard));
  EXPECT_EQ(testing::sent_from(transcript(), "new"),
            (Lines{"new", "force", "post", "easy", "variant fischerandom", "ping 2", "new", "force",
                   "post", "easy", "ping 3"}));
  engine.quit();
  EXPECT_FALSE(engine.is_alive());
  EXPECT_EQ(sent_lines(transcript()).back(), "quit");
  EXPECT_FALSE(engine.new_game(VariantKind::Standard));
}

// CECP's `st` counts whole seconds: a move time between them goes out rounded up, and the engine
// says nothing of it, as the preflight has said it once before the run.
TEST_F(CecpHandshake, SendsAMoveTimeOfPartSecondsRoundedUpWithoutAWord) {
  auto& engine = start_cecp({}, [](EngineProfile& p) { p.tc = TimeControl::per_move(2500); });
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(engine.new_game(VariantKind::Standard));
  ASSERT_TRUE(engine.new_game(VariantKind::Standard));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(testing::sent_from(transcript(), "new"),
            (Lines{"new", "force", "post", "easy", "st 3", "ping 2", "new", "force", "post", "easy",
                   "st 3", "ping 3"}));
}

// What the features say the engine cannot play: a set-up position without setboard, Chess960
// when its variants leave fischerandom out or it declares no variants at all. Fairy-Max declares
// no setboard, and a long list of variants without fischerandom.
TEST_F(CecpHandshake, TellsTheGamesItsFeaturesRuleOut) {
  const std::string kNoSetboard =
      "cannot start a game from a set-up position: its features do not offer setboard";
  const std::string kNoChess960 =
      "does not play Chess960: \"fischerandom\" is not among the variants its features list";
  const std::string kNoVariants =
      "does not play Chess960: its features declare no variants, which means standard chess only";
  struct Case {
    std::string what;
    std::vector<std::string> args;  // after --cecp; none with Fairy-Max
    std::optional<std::string> from_fen;
    std::optional<std::string> chess960;  // a Chess960 game from a set-up position
    std::optional<std::string> standard_start;
  };
  const std::optional<std::string> kPlays;
  const Case cases[] = {
      {"every feature", {"--variants", "fischerandom"}, kPlays, kPlays, kPlays},
      {"no variants feature", {}, kPlays, kNoVariants, kPlays},
      {"no setboard",
       {"--no-setboard", "--variants", "fischerandom"},
       kNoSetboard,
       kNoSetboard,
       kPlays},
      {"neither setboard nor variants", {"--no-setboard"}, kNoSetboard, kNoVariants, kPlays},
      {"variants without Chess960", {"--variants", "normal,suicide"}, kPlays, kNoChess960, kPlays},
      {"variants with Chess960", {"--variants", "normal, fischerandom"}, kPlays, kPlays, kPlays},
      {"both", {"--no-setboard", "--variants", "normal"}, kNoSetboard, kNoChess960, kPlays},
      {"Fairy-Max", {}, kNoSetboard, kNoChess960, kPlays},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto profile = testing::fake_profile(c.args);
    if (c.what == "Fairy-Max") {
      profile.cmd = "/usr/games/fairymax";
    } else {
      profile.args.insert(profile.args.begin(), "--cecp");
    }
    CecpEngine engine(profile, std::nullopt);
    ASSERT_TRUE(engine.start());
    EXPECT_EQ(engine.unplayable_reason(GameStart::SetUp, VariantKind::Standard), c.from_fen);
    EXPECT_EQ(engine.unplayable_reason(GameStart::SetUp, VariantKind::Chess960), c.chess960);
    EXPECT_EQ(engine.unplayable_reason(GameStart::Initial, VariantKind::Standard),
              c.standard_start);
    engine.quit();
  }
}

// Waits out the feature negotiation three times.
class SlowCecpFeatureWait : public testing::CecpFakeEngineTest {};

TEST_F(SlowCecpFeatureWait, EnginesThatNeverSayDoneAreAcceptedAfterTheirWait) {
  struct Case {
    std::vector<std::string> args;
    std::chrono::milliseconds at_least;
  };
  // done=0 extends the wait to the start timeout (3 s); no done at all, or no features, 2 s.
  const Case cases[] = {
      {{"--done", "0", "--no-ping"}, 2900ms},
      {{"--done", "none", "--no-ping"}, 1900ms},
      {{"--no-features"}, 1900ms},
  };
  for (const auto& c : cases) {
    auto begin = Clock::now();
    auto& engine = start_cecp(c.args, [](EngineProfile& p) {
      p.start_timeout_ms = 3000;
      p.tc = TimeControl::per_move(2000);
    });
    EXPECT_GE(Clock::now() - begin, c.at_least);
    ASSERT_TRUE(engine.new_game(VariantKind::Standard));
    // Without a ping feature nothing waits for a pong.
    EXPECT_EQ(testing::sent_from(transcript(), "new"),
              (Lines{"new", "force", "post", "easy", "st 2"}));
  }
}

// "done=0" asks for the start timeout, not for a second one after it: an engine that closes its
// features only in that second timeout, and answers no ping, has not started.
TEST_F(SlowCecpFeatureWait, DoneZeroIsGivenTheStartTimeoutOnce) {
  auto profile = testing::fake_profile();
  profile.cmd = "/bin/sh";
  profile.args = {"-c", "echo 'feature ping=0 done=0'; sleep 8; echo 'feature done=1'; cat"};
  profile.start_timeout_ms = 5000;
  CecpEngine engine(profile, std::nullopt);
  auto started = engine.start();
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().display(),
            "engine 'fake': did not finish its CECP handshake within `start-timeout` (5000 ms): it "
            "declared \"done=0\" (more features to come), and then neither \"done=1\" nor the "
            "answer to \"ping 1\" came; if it is slow to start, raise `start-timeout`");
}

// An engine that asked for longer with "done=0" and has not closed its features by the end of the
// ordinary feature wait is said to be waited for: once for the engine, however often it starts.
TEST_F(CecpHandshake, AnEngineWaitedForAfterDoneZeroIsToldOfOnce) {
  auto profile = testing::fake_profile({"--cecp", "--done", "0", "--no-pong"});
  profile.proto = Proto::Cecp;
  profile.start_timeout_ms = 1000;
  auto notices = std::make_shared<EngineNotices>();
  ::testing::internal::CaptureStderr();
  int failed = 0;
  for (int start = 0; start < 2; ++start) {
    CecpEngine engine(profile, std::nullopt, nullptr, notices);
    engine.set_feature_wait(0ms);
    failed += engine.start() ? 0 : 1;
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "note: engine 'fake' declared \"done=0\", asking for time to declare the rest of its "
            "features: its start waits up to 1000 ms for its \"done=1\"\n");
  EXPECT_EQ(failed, 2);
}

// Waits for late features up to 2.5 s.
class SlowCecpLateFeatures : public testing::CecpFakeEngineTest {};

TEST_F(SlowCecpLateFeatures, FeaturesDeclaredAfterTheWaitAreTakenBeforeTheStartEnds) {
  struct Case {
    std::string when;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"at once", {"--start-delay", "0"}},
      {"just before the wait ends", {"--start-delay", "1900"}},
      {"after the wait", {"--start-delay", "2500"}},
      {"after answering the ping that asked for them", {"--pong-first"}},
  };
  const std::string fen = "4k3/8/8/8/8/8/4P3/4K3 b - - 0 1";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    auto args = c.args;
    args.push_back("--usermove");
    auto& engine = start_cecp(args, [](EngineProfile& p) { p.start_timeout_ms = 60000; });
    EXPECT_EQ(engine.myname(), "Fake Engine");
    EXPECT_EQ(engine.options().size(), 2u);
    ASSERT_TRUE(engine.new_game(VariantKind::Standard));
    // Playing from a FEN needs the setboard feature; moves go out as the usermove feature says.
    auto outcome = testing::timed_search(engine, {fen, {"e8d8"}}, testing::budget_of(1000, 1000));
    ASSERT_TRUE(outcome) << failure_debug_form(outcome.error());
    auto sent = sent_lines(transcript());
    EXPECT_NE(std::find(sent.begin(), sent.end(), "setboard " + fen), sent.end());
    EXPECT_NE(std::find(sent.begin(), sent.end(), "usermove e8d8"), sent.end());
  }
}

// An engine slow to declare its features under load is only ever sent CECP when it is declared
// CECP: HoiChess quits at the "uci" of a start that takes it for a possible UCI engine. Only an
// engine whose protocol is to be found is asked "uci" after the feature wait.
TEST_F(CecpHandshake, AnEngineDeclaredCecpIsSentNoUciHoweverLateItsFeatures) {
  struct Case {
    Proto proto;
    bool starts;
  };
  for (const Case& c : {Case{Proto::Cecp, true}, Case{Proto::Auto, false}}) {
    SCOPED_TRACE(std::string(spelling(c.proto)));
    ++starts_;
    auto profile = testing::fake_profile(
        {"--cecp", "--start-delay", "500", "--exit-on", "uci", "--name", "Slow"});
    profile.proto = c.proto;
    CecpEngine engine(profile, transcript());
    engine.set_feature_wait(0ms);
    auto started = engine.start();
    ASSERT_EQ(started.has_value(), c.starts);
    const auto sent = sent_lines(transcript());
    EXPECT_EQ(std::ranges::count(sent, "uci"), c.starts ? 0 : 1);
    if (!c.starts) continue;
    EXPECT_EQ(engine.myname(), "Slow");
    EXPECT_EQ(engine.options().size(), 2u);
    EXPECT_EQ(sent[2], "ping 1");
    EXPECT_TRUE(engine.new_game(VariantKind::Standard));
    engine.quit();
  }
}

// An engine declared CECP that answers nothing at all through its start has not started, as a
// UCI engine that never answers "uci"; one that said why it gives up is quoted.
TEST_F(CecpHandshake, AnEngineDeclaredCecpThatAnswersNothingHasNotStarted) {
  auto silent = testing::fake_profile({"--cecp", "--start-delay", "30000"});
  silent.proto = Proto::Cecp;
  silent.start_timeout_ms = 200;
  CecpEngine engine(silent, std::nullopt);
  engine.set_feature_wait(0ms);
  auto started = engine.start();
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().display(),
            "engine 'fake': did not finish its CECP handshake within `start-timeout` (200 ms): no "
            "features came, and it wrote nothing; if it is slow to start, raise `start-timeout`; "
            "if it is no CECP engine, check its command");

  // A busy machine may start it too late to write its error by the timeout: the timeout doubles
  // until it did.
  auto broken = testing::fake_profile(
      {"--cecp", "--hello", "tellusererror no book", "--start-delay", "30000"});
  broken.proto = Proto::Cecp;
  Result<void> refused;
  for (std::uint64_t timeout = 200; timeout <= 60'000; timeout *= 2) {
    broken.start_timeout_ms = timeout;
    CecpEngine failing(broken, std::nullopt);
    failing.set_feature_wait(0ms);
    refused = failing.start();
    if (!refused && refused.error().display().find("it said") != std::string::npos) break;
  }
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().display().find("it said \"no book\""), std::string::npos)
      << refused.error().display();
}

// Only a refusal of "ping" in its form ends the wait for the features of a slow starter: chatter
// that holds the word, written while the engine loads, is no refusal.
TEST_F(CecpHandshake, ChatterHoldingTheWordPingIsNoRefusalOfIt) {
  auto profile = testing::fake_profile();
  profile.cmd = "/bin/sh";
  profile.args = {"-c", "sleep 0.3; echo '# keeping tables, please wait'; exec \"$0\" --cecp",
                  VANTORELLE_TOOL_FAKE_ENGINE};
  profile.proto = Proto::Cecp;
  CecpEngine engine(profile, std::nullopt);
  engine.set_feature_wait(0ms);
  ASSERT_TRUE(engine.start());
  EXPECT_TRUE(engine.features_complete());
  EXPECT_EQ(engine.myname(), "Fake Engine");
  engine.quit();
}

// GNU Chess acts on nothing, not even "protover 2", until further lines follow it, and may let
// several go by: an engine silent after the feature wait is pinged again until it answers.
TEST_F(CecpHandshake, ASilentEngineIsPingedAgainUntilItAnswers) {
  auto profile = testing::fake_profile({"--cecp", "--wake-after", "2"});
  profile.proto = Proto::Cecp;
  ++starts_;
  CecpEngine engine(profile, transcript());
  engine.set_feature_wait(0ms);
  auto started = engine.start();
  ASSERT_TRUE(started) << started.error().display();
  EXPECT_EQ(engine.myname(), "Fake Engine");
  EXPECT_EQ(engine.options().size(), 2u);
  const auto sent = sent_lines(transcript());
  ASSERT_GE(sent.size(), 4u);
  EXPECT_EQ(Lines(sent.begin(), sent.begin() + 4),
            (Lines{"xboard", "protover 2", "ping 1", "ping 2"}));
  EXPECT_TRUE(engine.new_game(VariantKind::Standard));
  engine.quit();
}

// Features that come after the start are taken when they come: each is answered, the options
// that went out unchecked (and were said to) are checked then, and ping is used from then on.
// Nothing before calls them undeclared.
TEST_F(CecpHandshake, FeaturesDeclaredAfterTheStartAreTakenWhenTheyCome) {
  auto profile = testing::fake_profile({"--cecp", "--features-on", "go", "--name", "Late"});
  profile.proto = Proto::Cecp;
  profile.options = {{"Hash", std::int64_t{64}}, {"Foo", true}};
  ::testing::internal::CaptureStderr();
  // It answers its pings at once and declares nothing until "go": the start waits out its
  // timeout for features, which doubles until the pong came in time on a busy machine.
  std::optional<CecpEngine> engine;
  Result<void> started;
  for (std::uint64_t timeout = 200; timeout <= 60'000; timeout *= 2) {
    profile.start_timeout_ms = timeout;
    ++starts_;
    engine.emplace(profile, transcript());
    engine->set_feature_wait(0ms);
    started = engine->start();
    if (started) break;
  }
  const auto said_at_start = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(started) << started.error().display();
  EXPECT_EQ(said_at_start,
            "warning: engine 'fake' had declared no features by the end of its start, so the "
            "options 'Foo', 'Hash' go to it unchecked\n");
  EXPECT_FALSE(engine->myname());
  EXPECT_FALSE(engine->features_complete());

  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(engine->new_game(VariantKind::Standard));
  // No ping was declared yet.
  EXPECT_EQ(testing::sent_from(transcript(), "new"), (Lines{"new", "force", "post", "easy"}));
  auto outcome = testing::timed_search(*engine, {}, testing::budget_of(5000, 5000));
  const auto said_later = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(outcome) << failure_debug_form(outcome.error());
  EXPECT_EQ(outcome->best_move, testing::fake_choice({}));
  EXPECT_EQ(engine->myname(), "Late");
  EXPECT_EQ(engine->options().size(), 2u);
  EXPECT_TRUE(engine->features_complete());
  EXPECT_EQ(said_later,
            "warning: engine 'fake' does not declare the option 'Foo'; it declares 'Hash', "
            "'Style'\n");
  auto sent = testing::sent_from(transcript(), "go");
  EXPECT_EQ(std::ranges::count_if(sent, [](const std::string& line) {
              return line.starts_with("accepted ");
            }),
            7);

  engine->stop();
  ASSERT_TRUE(engine->new_game(VariantKind::Standard));
  sent = sent_lines(transcript());
  EXPECT_TRUE(sent.back().starts_with("ping ")) << sent.back();
  engine->quit();
}

TEST_F(CecpHandshake, FailuresNameTheEngineAndTheStep) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
    std::string cmd = VANTORELLE_TOOL_FAKE_ENGINE;
    // How much of a line of NULs came in by the timeout depends on the machine: only the start of
    // that quote is checked.
    bool exact = true;
  };
  // Silence or chatter that is no CECP for the whole start is a failed start, not an engine
  // accepted without its features; what the program wrote is quoted, as far as it came in time,
  // with how long it had ("{ms}": the feature wait of 2000 ms and the start timeout "{t}" after
  // it, or "{start}": the start timeout alone, at least the feature wait, which a "done=0" asks
  // for) and both ways on: the key that gives it longer, and its command, unless it spoke CECP.
  const std::string kNoFeatures = "engine 'fake': did not finish its CECP handshake within ";
  const std::string kSlow = "; if it is slow to start, raise `start-timeout`";
  const std::string kNotCecp = "; if it is no CECP engine, check its command";
  const Case cases[] = {
      {{"--cecp", "--exit-on", "protover"},
       "engine 'fake': engine exited during handshake (exit status 3); it wrote nothing"},
      {{"--cecp", "--exit-on", "protover", "--crash-signal", "6"},
       "engine 'fake': engine exited during handshake (killed by SIGABRT); it wrote nothing"},
      {{"--cecp", "--hello", "Hi there", "--exit-on", "protover"},
       "engine 'fake': engine exited during handshake (exit status 3); nothing it wrote is CECP: "
       "its first line is \"Hi there\""},
      {{"--cecp", "--no-pong"},
       "engine 'fake': timeout waiting for pong within `start-timeout` ({t} ms); if it is slow to "
       "answer, raise `start-timeout`"},
      {{"--cecp", "--exit-on", "ping"}, "engine 'fake': engine exited during ping (exit status 3)"},
      {{"--cecp", "--start-delay", "30000"},
       kNoFeatures + "{ms} ms (`start-timeout` {t} ms): no features came, and it wrote nothing" +
           kSlow + kNotCecp},
      {{"--cecp", "--done", "0", "--no-pong"},
       kNoFeatures +
           "{start}: it declared \"done=0\" (more features to come), and then neither "
           "\"done=1\" nor the answer to \"ping 1\" came" +
           kSlow},
      // More time helps no program that writes one line over and over, or what it is sent back.
      {{},
       "engine 'fake': nothing it wrote is CECP: it only wrote \"y\" over and over, and no "
       "features came within {ms} ms: it is no CECP engine",
       "/usr/bin/yes"},
      {{},
       "engine 'fake': nothing it wrote is CECP: it wrote back what it was sent, first "
       "\"xboard\", and no features came within {ms} ms: it is no CECP engine",
       "/bin/cat"},
      // A program alive and writing what is no CECP may be an engine slow to start all the same.
      {{"--cecp", "--hello", "Hi there", "--start-delay", "30000"},
       kNoFeatures +
           "{ms} ms (`start-timeout` {t} ms): no features came, and its only line is \"Hi there\"" +
           kSlow + kNotCecp},
      {{"/dev/zero"},
       kNoFeatures + "{ms} ms (`start-timeout` {t} ms): no features came, and its only line is "
                     "\"\\0\\0",
       "/bin/cat",
       false},
      // An adapter that gives up says why: its words, not a guess at its protocol.
      {{"--cecp", "--hello",
        "tellusererror POLYGLOT: main(): Can't open config file \"polyglot.ini\": No such file or "
        "directory",
        "--exit-on", "protover"},
       "engine 'fake': could not start: it said \"POLYGLOT: main(): Can't open config file "
       "\"polyglot.ini\": No such file or directory\"; engine exited during handshake (exit "
       "status 3)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd + " " + ::testing::PrintToString(c.args));
    auto profile = testing::fake_profile(c.args);
    profile.cmd = c.cmd;
    Result<void> started;
    // A busy machine may start the engine too late for a timeout meant for a later step, or too
    // late to write anything by the timeout: the timeout doubles until the engine got that far.
    constexpr std::string_view kSilent = "it wrote nothing";
    std::string error;
    for (std::uint64_t timeout = 300;; timeout *= 2) {
      profile.start_timeout_ms = timeout;
      CecpEngine engine(profile, std::nullopt);
      started = engine.start();
      error = std::regex_replace(c.error, std::regex("\\{ms\\}"), std::to_string(2000 + timeout));
      error = std::regex_replace(error, std::regex("\\{t\\}"), std::to_string(timeout));
      error = std::regex_replace(
          error, std::regex("\\{start\\}"),
          timeout >= 2000 ? "`start-timeout` (" + std::to_string(timeout) + " ms)"
                          : "2000 ms (`start-timeout` " + std::to_string(timeout) + " ms)");
      if (started || timeout >= 60'000) break;
      const std::string shown = started.error().display();
      const bool too_soon = !c.error.starts_with(kNoFeatures) && shown.starts_with(kNoFeatures);
      const bool too_silent =
          c.error.find(kSilent) == std::string::npos && shown.find(kSilent) != std::string::npos;
      if (!too_soon && !too_silent) break;
    }
    ASSERT_FALSE(started);
    if (c.exact) {
      EXPECT_EQ(started.error().display(), error);
    } else {
      EXPECT_TRUE(started.error().display().starts_with(error)) << started.error().display();
    }
  }
  auto profile = testing::fake_profile();
  profile.cmd = "/nonexistent/engine";
  CecpEngine missing(profile, std::nullopt);
  auto started = missing.start();
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().display(),
            "engine 'fake': spawn '/nonexistent/engine': No such file or directory (os error 2)");
}

}  // namespace
}  // namespace vantorelle
