// The hard cap of a search: an engine that keeps printing lines is stopped at the cap. Limited by
// depth or nodes, its answer to the stop is its move; with a time budget the search fails there
// whatever it answers.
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

// The cap is 30 graces. A line every 5 ms against a grace of a second: a busy machine would have
// to hold the engine back for two hundred line intervals to open a silence.
constexpr std::uint64_t kGraceMs = 1000;
constexpr auto kCap = std::chrono::milliseconds(kSearchCapGraces * kGraceMs);

// The cases wait out the cap side by side, each with its own engine.
class SlowSearchCap : public testing::FakeEngineTest {};

TEST_F(SlowSearchCap, AnEngineThatNeverFallsSilentIsStoppedAtTheCap) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::optional<std::uint64_t> budget_ms;  // none: limited by depth
    std::string stop_line;
    std::string stall;  // the failure's detail; empty when the reply to the stop is taken
  };
  const std::vector<Case> cases = {
      {"uci depth", {"--silent", "--info-every", "5"}, std::nullopt, "stop", ""},
      {"cecp depth", {"--cecp", "--silent", "--info-every", "5"}, std::nullopt, "?", ""},
      {"uci timed",
       {"--silent", "--info-every", "5"},
       50,
       "stop",
       "fake: no bestmove within the hard cap of 30050 ms"},
      {"cecp timed",
       {"--cecp", "--silent", "--ignore-stop", "--info-every", "5"},
       50,
       "?",
       "fake: no move within the hard cap of 30050 ms"},
  };
  std::vector<std::jthread> searches;
  for (const Case& c : cases) {
    searches.emplace_back([&c, transcript = dir_.path() / (c.name + ".log")] {
      SCOPED_TRACE(c.name);
      auto profile = testing::fake_profile(c.args);
      std::unique_ptr<Engine> engine;
      if (c.stop_line == "stop") {
        engine = std::make_unique<UciEngine>(profile, transcript);
      } else {
        engine = std::make_unique<CecpEngine>(profile, transcript);
      }
      ASSERT_TRUE(engine->start());
      ASSERT_TRUE(engine->new_game(false));
      SearchLimits limits;
      if (c.budget_ms) {
        limits.wtime = 10000;
        limits.btime = 10000;
      } else {
        limits.depth = 5;
      }
      auto begin = std::chrono::steady_clock::now();
      auto outcome = engine->search({}, limits, budget_of(c.budget_ms, kGraceMs));
      // Stopped at the cap, not earlier: the lines never left a grace of silence.
      EXPECT_GE(std::chrono::steady_clock::now() - begin, kCap);
      if (c.stall.empty()) {
        ASSERT_TRUE(outcome) << failure_debug_form(outcome.error());
        EXPECT_EQ(outcome->best_move, testing::fake_choice({}));
      } else {
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().kind, EngineFailureKind::Stall);
        EXPECT_EQ(outcome.error().detail, c.stall);
      }
      auto sent = testing::sent_lines(transcript);
      EXPECT_NE(std::find(sent.begin(), sent.end(), c.stop_line), sent.end());
    });
  }
}

}  // namespace
}  // namespace vantorelle
