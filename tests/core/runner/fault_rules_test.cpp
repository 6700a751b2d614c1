// Faults of played games: disqualification at the fault limit and the stop when `recover` is off.
#include "runner/fault_rules.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "recorder.hpp"

namespace vantorelle {
namespace {

using testing::Recorder;
using testing::result_of;
using enum Termination;

// Records each result of a game A (White) against B and asks the fault limit about it.
std::vector<std::optional<OperatorAction>> limit_actions(const std::vector<GameResult>& results,
                                                         std::optional<uint64_t> limit) {
  // Each call builds a fresh two-engine match, so fault counts never carry over from one list of
  // results to the next.
  Recorder run(testing::match_config(), {"A", "B"});
  std::vector<std::optional<OperatorAction>> actions;
  uint64_t game = 0;
  for (const GameResult& result : results) {
    ++game;
    // The game's number serves as its pair and is also passed to the fault limit, so the first
    // result is game 1.
    const RecordedGameInput input{.white = "A", .black = "B", .pair = game, .result = result};
    // Recording comes before asking the limit, so the count the limit sees already includes this
    // game's fault.
    EXPECT_TRUE(record_game(run.state, input, run.control).has_value());
    actions.push_back(fault_limit_action(run.state, input, game, limit));
  }
  return actions;
}

OperatorAction disqualify(uint64_t game, const std::string& engine, const std::string& reason) {
  return OperatorAction{"disqualify", game, engine, reason};
}

// A crashes (A: 1), A loses on time (no fault, A stays at 1), B stalls (B: 1), A plays an illegal
// move (A: 2) and reaches the limit of 2 in game 4; the crash in game 5 brings A to 3 and
// disqualifies again, so each fault at or past the limit yields an action.
TEST(FaultRules, AnEngineReachingTheFaultLimitIsDisqualified) {
  const GameResult a_crashes = result_of(GameOutcome::BlackWins, EngineCrash, Color::White);
  const GameResult a_illegal = result_of(GameOutcome::BlackWins, IllegalMove, Color::White);
  const GameResult a_on_time = result_of(GameOutcome::BlackWins, TimeForfeit, Color::White);
  const GameResult b_stalls = result_of(GameOutcome::WhiteWins, EngineStall, Color::Black);

  EXPECT_EQ(limit_actions({a_crashes, a_on_time, b_stalls, a_illegal, a_crashes}, 2),
            (std::vector<std::optional<OperatorAction>>{
                std::nullopt, std::nullopt, std::nullopt,
                disqualify(4, "A", "withdrawn after 2 engine faults (limit 2)"),
                disqualify(5, "A", "withdrawn after 3 engine faults (limit 2)")}));
  // With a limit of 0, the first fault already disqualifies.
  EXPECT_EQ(limit_actions({b_stalls}, 0),
            (std::vector<std::optional<OperatorAction>>{
                disqualify(1, "B", "withdrawn after 1 engine faults (limit 0)")}));
  // With no limit there is no action, however many faults there are.
  EXPECT_EQ(limit_actions({a_crashes, a_crashes}, std::nullopt),
            (std::vector<std::optional<OperatorAction>>{std::nullopt, std::nullopt}));
  // A time forfeit is never an engine fault, even against a limit of 0.
  EXPECT_EQ(limit_actions({a_on_time, a_on_time}, 0),
            (std::vector<std::optional<OperatorAction>>{std::nullopt, std::nullopt}));
}

TEST(FaultRules, AFaultWithRecoverOffStopsTheRun) {
  struct Case {
    std::string name;
    GameResult result;
    bool recover;
    std::optional<OperatorAction> action;
  };
  const std::vector<Case> cases = {
      {"stall at White's side", result_of(GameOutcome::BlackWins, EngineStall, Color::White), false,
       OperatorAction{"stop", 7, "A",
                      "A failed in game 7 and `recover` is off, so the tournament stops"}},
      {"crash with no side at fault", result_of(GameOutcome::Draw, EngineCrash), false,
       OperatorAction{"stop", 7, std::nullopt,
                      "an engine failed in game 7 and `recover` is off, so the tournament stops"}},
      {"recover on", result_of(GameOutcome::BlackWins, EngineCrash, Color::White), true,
       std::nullopt},
      {"time forfeit", result_of(GameOutcome::WhiteWins, TimeForfeit, Color::Black), false,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunControl control;
    EventBus bus;
    auto events = bus.subscribe_unbounded_events();
    // The pair number 4 differs from the game number 7 passed beside it, and the expected texts
    // name game 7, so the reported game comes from that argument.
    const RecordedGameInput input{.white = "A", .black = "B", .pair = 4, .result = c.result};
    // The return value reports whether a stop was requested, so it must match the control's state
    // on the next line.
    EXPECT_EQ(stop_on_engine_failure(control, bus, input, 7, c.recover), c.action.has_value());
    EXPECT_EQ(control.stop_requested(), c.action.has_value());
    std::vector<OperatorAction> published;
    while (auto e = events.try_recv()) published.push_back(std::get<OperatorAction>((*e)->event));
    // A case with a stop publishes exactly that one action with the cause engine-failure; a crash
    // with no side at fault names no engine and says "an engine" in its text.
    if (c.action) {
      EXPECT_EQ(control.stop_cause(), "engine-failure");
      EXPECT_EQ(published, (std::vector{*c.action}));
    } else {
      EXPECT_TRUE(published.empty());
    }
  }
}

}  // namespace
}  // namespace vantorelle
