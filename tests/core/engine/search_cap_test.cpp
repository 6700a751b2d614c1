// The ends of a search whose engine never falls silent: with a clock at stake the flag ends it
// where the clock runs out; without one, an engine limited by depth or nodes that keeps printing
// lines is stopped at the hard cap, and its answer to the stop is its move.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "uci_test_support.hpp"

namespace vantorelle {
namespace {

using namespace std::chrono_literals;
using testing::budget_of;

class SearchFlag : public testing::FakeEngineTest {};

TEST_F(SearchFlag, TheFlagEndsASearchWhoseEngineKeepsPrinting) {
  struct Case {
    std::string protocol;
    std::vector<std::string> args;
    std::string stop_line;
  };
  const Case cases[] = {
      {"uci", {"--silent", "--info-every", "5", "--info-for", "400"}, "stop"},
      {"cecp", {"--cecp", "--silent", "--info-every", "5", "--info-for", "400"}, "?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.protocol);
    auto transcript = dir_.path() / (c.protocol + ".log");
    std::unique_ptr<Engine> engine;
    if (c.protocol == "uci") {
      engine = std::make_unique<UciEngine>(testing::fake_profile(c.args), transcript);
    } else {
      engine = std::make_unique<CecpEngine>(testing::fake_profile(c.args), transcript);
    }
    ASSERT_TRUE(engine->start());
    // The cap lies a minute away; the clock runs out after 50 ms.
    SearchBudget budget = budget_of(50, 2000);
    budget.flag_ms = 50;
    auto begin = std::chrono::steady_clock::now();
    auto outcome = testing::timed_search(*engine, {}, budget);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(failure_debug_form(outcome.error()), "OutOfTime");
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 30s);
    auto sent = testing::sent_lines(transcript);
    EXPECT_NE(std::find(sent.begin(), sent.end(), c.stop_line), sent.end());
    if (c.protocol != "uci") continue;
    // The reply to that stop is owed: the next search skips it and takes its own, which comes
    // once the engine has printed for a while and then been silent for a grace.
    auto next = testing::timed_search(*engine, {std::nullopt, {"e2e4"}, false},
                                      budget_of(std::nullopt, 300));
    ASSERT_TRUE(next) << failure_debug_form(next.error());
    EXPECT_EQ(next->info_string, "search 2");
  }
}

// Waits out the cap (30 graces) once per protocol.
class SlowSearchCap : public testing::FakeEngineTest {};

TEST_F(SlowSearchCap, ADepthLimitedSearchThatFloodsInfoLinesTakesTheReplyToItsStop) {
  struct Case {
    std::string protocol;
    std::vector<std::string> args;
    std::string stop_line;
  };
  const Case cases[] = {
      {"uci", {"--silent", "--info-every", "5"}, "stop"},
      {"cecp", {"--cecp", "--silent", "--info-every", "5"}, "?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.protocol);
    auto transcript = dir_.path() / (c.protocol + ".log");
    auto profile = testing::fake_profile(c.args);
    std::unique_ptr<Engine> engine;
    if (c.protocol == "uci") {
      engine = std::make_unique<UciEngine>(profile, transcript);
    } else {
      engine = std::make_unique<CecpEngine>(profile, transcript);
    }
    ASSERT_TRUE(engine->start());
    SearchLimits limits;
    limits.depth = 5;
    auto begin = std::chrono::steady_clock::now();
    auto outcome = engine->search({}, limits, budget_of(std::nullopt, 200));
    ASSERT_TRUE(outcome) << failure_debug_form(outcome.error());
    EXPECT_EQ(outcome->best_move, testing::fake_choice({}));
    // Stopped at the cap, not earlier: the lines never left a grace of silence.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, 6000ms);
    auto sent = testing::sent_lines(transcript);
    EXPECT_NE(std::find(sent.begin(), sent.end(), c.stop_line), sent.end());
  }
}

}  // namespace
}  // namespace vantorelle
