// UciEngine searches against the scripted fake engine: the deadline rule, the hard cap, replies
// as the engine writes them, engines that break the protocol, and a search its owner cuts short.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/engine_wait_set.hpp"
#include "uci_test_support.hpp"

namespace vantorelle {
namespace {

using namespace std::chrono_literals;
using testing::budget_of;
using testing::fake_choice;
using testing::sent_lines;
using testing::timed_search;

class UciSearch : public testing::FakeEngineTest {
 protected:
  bool stop_was_sent() const {
    auto sent = sent_lines(transcript());
    return std::find(sent.begin(), sent.end(), "stop") != sent.end();
  }
};

TEST_F(UciSearch, DeadlinesFollowSilenceBudgetAndGrace) {
  struct Case {
    std::string what;
    std::vector<std::string> args;
    SearchBudget budget;
    bool stalls;
    std::chrono::milliseconds at_least;  // elapsed of the reply, or wall time of the stall
    bool stop_sent;
  };
  // Where the engine has to speak before a wait ends (a reply, its lines, its answer to the
  // stop), the wait is many times what it needs even on a busy machine.
  std::vector<Case> cases = {
      {"prompt reply", {}, budget_of(10000, 10000), false, 0ms, false},
      // The engine's delay runs from its read of `go`, the search's clock from the return of our
      // write: on a busy machine the engine can read before the write returns, so the reply's
      // elapsed time may fall a little short of the delay.
      {"reply late but within the budget",
       {"--delay", "150"},
       budget_of(5000, 1000),
       false,
       100ms,
       false},
      {"silence is stopped at budget + grace",
       {"--silent"},
       budget_of(100, 1000),
       false,
       1100ms,
       true},
      {"without a budget, after one grace",
       {"--silent"},
       budget_of(std::nullopt, 1000),
       false,
       1000ms,
       true},
      {"each line extends the silence",
       {"--silent", "--info-every", "10", "--info-for", "1500"},
       budget_of(50, 1000),
       false,
       2000ms,  // far beyond the 1050 ms of budget and grace
       true},
      {"no reply to stop: stall one grace later",
       {"--silent", "--ignore-stop"},
       budget_of(100, 100),
       true,
       300ms,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto& engine = start(c.args);
    std::chrono::milliseconds wall{};
    auto outcome = timed_search(engine, {}, c.budget, &wall);
    EXPECT_LT(wall, 30s);
    EXPECT_EQ(stop_was_sent(), c.stop_sent);
    if (c.stalls) {
      ASSERT_FALSE(outcome);
      EXPECT_EQ(outcome.error().kind, EngineFailureKind::Stall);
      EXPECT_EQ(outcome.error().detail, "fake: no bestmove within budget + grace");
      EXPECT_GE(wall, c.at_least);
    } else {
      ASSERT_TRUE(outcome) << failure_debug_form(outcome.error());
      EXPECT_GE(outcome->elapsed_ms, static_cast<std::uint64_t>(c.at_least.count()));
    }
  }
}

TEST_F(UciSearch, ALateReplyOfAStalledSearchIsNotTakenByTheNext) {
  auto& engine = start({"--delay", "600", "--ignore-stop"});
  auto stalled = timed_search(engine, {}, budget_of(std::nullopt, 100));
  ASSERT_FALSE(stalled);
  EXPECT_EQ(stalled.error().kind, EngineFailureKind::Stall);
  // The first search's reply comes while the second one runs; its lines are skipped.
  auto next = timed_search(engine, {std::nullopt, {"e2e4"}}, budget_of(std::nullopt, 3000));
  ASSERT_TRUE(next) << failure_debug_form(next.error());
  EXPECT_EQ(next->info_string, "search 2");
  EXPECT_EQ(next->best_move, fake_choice({"e2e4"}));
}

TEST_F(UciSearch, ReplyCarriesTheEngineReport) {
  auto& engine = start({});
  auto outcome = timed_search(engine, {std::nullopt, {"e2e4"}}, budget_of(1000, 1000));
  ASSERT_TRUE(outcome) << failure_debug_form(outcome.error());
  auto best = fake_choice({"e2e4"});
  EXPECT_EQ(outcome->best_move, best);
  EXPECT_EQ(outcome->ponder_move, fake_choice({"e2e4", best}));
  EXPECT_EQ(outcome->info_string, "search 1");
  EXPECT_FALSE(outcome->draw_offered);
  ASSERT_TRUE(outcome->eval);
  EXPECT_EQ(outcome->eval->score_cp, 13);
  EXPECT_EQ(outcome->eval->pv, best);
  auto sent = sent_lines(transcript());
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[sent.size() - 2], "position startpos moves e2e4");
  EXPECT_EQ(sent.back(), "go wtime 10000 btime 10000");
}

// The evaluation carries the CPU the engine used from "go" to "bestmove", not less than it spent
// searching. A search that reported no evaluation is given none for it: it still reads as one
// that did not search. The reply carries it either way, for a move that comes too late.
TEST_F(UciSearch, TheEvaluationCarriesTheCpuTheSearchUsed) {
  auto& busy = start({"--burn", "50"});
  auto outcome = timed_search(busy, {}, budget_of(20000, 20000));
  ASSERT_TRUE(outcome) << failure_debug_form(outcome.error());
  ASSERT_TRUE(outcome->eval);
  ASSERT_TRUE(outcome->eval->cpu_us);
  EXPECT_GE(*outcome->eval->cpu_us, 50'000u);
  EXPECT_EQ(outcome->cpu_us, outcome->eval->cpu_us);

  auto& quiet = start({"--no-info", "--burn", "5"});
  auto bare = timed_search(quiet, {}, budget_of(20000, 20000));
  ASSERT_TRUE(bare) << failure_debug_form(bare.error());
  EXPECT_EQ(bare->eval, std::nullopt);
  ASSERT_TRUE(bare->cpu_us);
  EXPECT_GE(*bare->cpu_us, 5'000u);
}

TEST_F(UciSearch, MovesAreReturnedAsWrittenAndABareBestmoveIsAProtocolFault) {
  struct Case {
    std::string mode;
    std::optional<std::string> best_move;  // absent: the protocol fault
  };
  std::vector<Case> cases = {{"null", "0000"}, {"illegal", "a1a2"}, {"bare", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    auto& engine = start({"--reply", c.mode});
    auto outcome = timed_search(engine, {}, budget_of(1000, 1000));
    if (c.best_move) {
      ASSERT_TRUE(outcome) << failure_debug_form(outcome.error());
      EXPECT_EQ(outcome->best_move, *c.best_move);
    } else {
      ASSERT_FALSE(outcome);
      EXPECT_EQ(failure_debug_form(outcome.error()), "Protocol(\"bestmove without a move\")");
    }
  }
}

// The detail names the signal that ended the engine, when one did.
TEST_F(UciSearch, ExitMidSearchIsACrash) {
  const struct {
    std::vector<std::string> args;
    std::string detail;
  } cases[] = {
      {{"--crash-at", "1"}, "fake: engine exited mid-search"},
      {{"--crash-at", "1", "--crash-signal", "11"},
       "fake: engine exited mid-search (killed by SIGSEGV)"},
  };
  for (const auto& c : cases) {
    auto& engine = start(c.args);
    auto outcome = timed_search(engine, {}, budget_of(1000, 1000));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, EngineFailureKind::Crash);
    EXPECT_EQ(outcome.error().detail, c.detail);
    EXPECT_TRUE(testing::eventually([&] { return !engine.is_alive(); }));
  }
}

TEST_F(UciSearch, CrlfGarbageAndBytesThatAreNotUtf8DoNotDisturbTheDialogue) {
  auto& engine = start({"--crlf", "--garbage", "--non-utf8"});
  EXPECT_EQ(engine.id_name(), "Fake Engine");
  EXPECT_EQ(engine.options().size(), 4u);
  auto outcome = timed_search(engine, {}, budget_of(1000, 1000));
  ASSERT_TRUE(outcome) << failure_debug_form(outcome.error());
  EXPECT_EQ(outcome->best_move, fake_choice({}));
  EXPECT_EQ(outcome->ponder_move, fake_choice({fake_choice({})}));
  EXPECT_EQ(outcome->info_string, "caf\ufffd \ufffd\ufffd end");
  ASSERT_TRUE(outcome->eval);
  EXPECT_EQ(outcome->eval->score_cp, 13);
}

TEST(UciEngine, WithoutAProcessSearchFailsAndTheRestIsQuiet) {
  UciEngine engine(testing::fake_profile(), std::nullopt);
  auto outcome = engine.search({}, {}, budget_of(100, 100));
  ASSERT_FALSE(outcome);
  EXPECT_EQ(failure_debug_form(outcome.error()), "Crash(\"engine 'fake': process not started\")");
  std::vector<std::uint32_t> cpus = {0};
  auto placed = engine.set_affinity(cpus);
  ASSERT_FALSE(placed);
  EXPECT_EQ(placed.error().display(), "engine 'fake': process not started");
  auto renewed = engine.new_game(VariantKind::Standard);
  ASSERT_FALSE(renewed);
  EXPECT_EQ(renewed.error().display(), "engine 'fake': process not started");
  engine.stop();
  engine.quit();
  EXPECT_FALSE(engine.is_alive());
  EXPECT_EQ(engine.process(), nullptr);

  ASSERT_TRUE(engine.start());
  EXPECT_TRUE(engine.is_alive());
  engine.quit();
  EXPECT_FALSE(engine.is_alive());
  EXPECT_EQ(engine.name(), "fake");
  EXPECT_FALSE(engine.search({}, {}, budget_of(100, 100)));
}

// An owner that wants a search over interrupts the engine's wait set (here before the search even
// waits): the engine is told to stop at once, whatever its ten minutes of budget and grace, and its
// reply is taken; one that ignores "stop" fails as stalled after a short grace. The interruption is
// then over: the set's waits go on as before.
TEST(UciEngine, AnInterruptedSearchStopsAtOnceAndStallsWithoutAReply) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    bool replies;
  } cases[] = {
      {"answers stop", {"--silent"}, true},
      {"ignores stop", {"--silent", "--ignore-stop"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto waits = EngineWaitSet::create();
    UciEngine engine(testing::fake_profile(c.args), std::nullopt, waits);
    ASSERT_TRUE(engine.start());
    waits->interrupt();
    SearchLimits limits;
    limits.movetime = 600000;
    auto outcome = engine.search({}, limits, budget_of(600000, 600000));
    if (c.replies) {
      ASSERT_TRUE(outcome) << failure_debug_form(outcome.error());
      EXPECT_EQ(outcome->best_move, fake_choice({}));
    } else {
      ASSERT_FALSE(outcome);
      EXPECT_EQ(failure_debug_form(outcome.error()),
                "Stall(\"fake: no bestmove within 2000 ms of stop\")");
    }
    EXPECT_FALSE(waits->take_interrupt());
    EXPECT_TRUE(waits->read_ready(std::chrono::steady_clock::now() + 10ms));
  }
}

}  // namespace
}  // namespace vantorelle
