// The ends of a search whose engine never falls silent: with a clock at stake the flag ends it
// where the clock runs out; without one it is stopped at the hard cap. Limited by depth or nodes,
// its answer to the stop is its move; with a time budget the search fails there whatever it
// answers.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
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
    // The search that lost carries what it cost, which no move records.
    EXPECT_GT(outcome.error().elapsed_ms, 50u);
    EXPECT_TRUE(outcome.error().cpu_us);
    auto sent = testing::sent_lines(transcript);
    EXPECT_NE(std::find(sent.begin(), sent.end(), c.stop_line), sent.end());
    if (c.protocol != "uci") continue;
    // The reply to that stop is owed: the next search skips it and takes its own, which comes
    // once the engine has printed for a while and then been silent for a grace.
    auto next =
        testing::timed_search(*engine, {std::nullopt, {"e2e4"}}, budget_of(std::nullopt, 1000));
    ASSERT_TRUE(next) << failure_debug_form(next.error());
    EXPECT_EQ(next->info_string, "search 2");
  }
}

// The cap is 30 graces. A line every 5 ms against a grace of a second: a busy machine would have
// to hold the engine back for two hundred line intervals to open a silence. Where it did, the
// search ended at that silence, as it should; the case is tried again with twice the grace.
constexpr std::uint64_t kGraceMs = 1000;
constexpr std::uint64_t kLongestGraceMs = 4000;

// The cases wait out the cap side by side, each with its own engine.
class SlowSearchCap : public testing::FakeEngineTest {};

TEST_F(SlowSearchCap, AnEngineThatNeverFallsSilentIsStoppedAtTheCap) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::optional<std::uint64_t> budget_ms;  // none: limited by depth
    std::string stop_line;
    std::string stall;  // the failure's detail before the cap's length; empty when the reply to
                        // the stop is taken
  };
  const std::vector<Case> cases = {
      {"uci depth", {"--silent", "--info-every", "5"}, std::nullopt, "stop", ""},
      {"cecp depth", {"--cecp", "--silent", "--info-every", "5"}, std::nullopt, "?", ""},
      {"uci timed",
       {"--silent", "--info-every", "5"},
       50,
       "stop",
       "fake: no bestmove within the hard cap of "},
      {"cecp timed",
       {"--cecp", "--silent", "--ignore-stop", "--info-every", "5"},
       50,
       "?",
       "fake: no move within the hard cap of "},
  };
  std::vector<std::jthread> searches;
  for (const Case& c : cases) {
    searches.emplace_back([&c, dir = dir_.path()] {
      SCOPED_TRACE(c.name);
      for (std::uint64_t grace_ms = kGraceMs;; grace_ms *= 2) {
        const auto transcript = dir / fmt::format("{} {}.log", c.name, grace_ms);
        auto profile = testing::fake_profile(c.args);
        std::unique_ptr<Engine> engine;
        if (c.stop_line == "stop") {
          engine = std::make_unique<UciEngine>(profile, transcript);
        } else {
          engine = std::make_unique<CecpEngine>(profile, transcript);
        }
        ASSERT_TRUE(engine->start());
        ASSERT_TRUE(engine->new_game(VariantKind::Standard));
        SearchLimits limits;
        if (c.budget_ms) {
          limits.wtime = 10000;
          limits.btime = 10000;
        } else {
          limits.depth = 5;
        }
        const auto cap = std::chrono::milliseconds(kSearchCapGraces * grace_ms);
        const auto begin = std::chrono::steady_clock::now();
        auto outcome = engine->search({}, limits, budget_of(c.budget_ms, grace_ms));
        const auto took = std::chrono::steady_clock::now() - begin;
        if (took < cap && grace_ms < kLongestGraceMs) continue;
        // Stopped at the cap, not earlier: the lines never left a grace of silence.
        EXPECT_GE(took, cap);
        if (c.stall.empty()) {
          ASSERT_TRUE(outcome) << failure_debug_form(outcome.error());
          EXPECT_EQ(outcome->best_move, testing::fake_choice({}));
        } else {
          ASSERT_FALSE(outcome);
          EXPECT_EQ(outcome.error().kind, EngineFailureKind::Stall);
          EXPECT_EQ(outcome.error().detail,
                    fmt::format("{}{} ms", c.stall, kSearchCapGraces * grace_ms + *c.budget_ms));
        }
        auto sent = testing::sent_lines(transcript);
        EXPECT_NE(std::find(sent.begin(), sent.end(), c.stop_line), sent.end());
        return;
      }
    });
  }
}

}  // namespace
}  // namespace vantorelle
