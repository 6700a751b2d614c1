// The run control: the stop cause rule, the announcement of games while the run goes on, the
// pause gate and its release by a stop, the operator's per-game requests and withdrawn engines,
// and copies sharing all of it.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "../platform/process_table.hpp"
#include "run_control/control.hpp"

namespace vantorelle {
namespace {

using namespace std::chrono_literals;

// Long enough that only a hang reaches it.
constexpr auto kHangDeadline = 60s;

// A fresh control reports no cause through current_stop_cause, while stop_cause falls back to
// "completed" for a run that nobody stopped.
TEST(RunControl, AFreshControlHasNoStopAndNoCause) {
  RunControl control = new_run_control();
  EXPECT_FALSE(control.stop_requested());
  EXPECT_EQ(control.current_stop_cause(), std::nullopt);
  EXPECT_EQ(control.stop_cause(), "completed");
}

TEST(RunControl, TheFirstCauseWinsUntilAPersistenceFailureReplacesIt) {
  struct Step {
    const char* requested;
    const char* recorded;
  };
  // The steps trace the rule: "operator" comes first and holds against "engine-failure",
  // "persistence-failure" then replaces it, and after that neither a later "operator" nor a
  // repeated "persistence-failure" changes the recorded cause.
  const std::vector<Step> steps = {
      {"operator", "operator"},
      {"engine-failure", "operator"},
      {"persistence-failure", "persistence-failure"},
      {"operator", "persistence-failure"},
      {"persistence-failure", "persistence-failure"},
  };
  RunControl control = new_run_control();
  for (const Step& step : steps) {
    control.request_stop(step.requested);
    // Every request sets the stop flag, whether or not its cause is the one recorded.
    EXPECT_TRUE(control.stop_requested()) << step.requested;
    EXPECT_EQ(control.current_stop_cause(), step.recorded) << step.requested;
  }
}

TEST(RunControl, CopiesShareTheFlagTheCauseTheGateAndTheOperatorState) {
  RunControl control = new_run_control();
  RunControl copy = control;
  // The flag pointer is taken before any stop, so its later load being true shows that the control
  // and its copy hold one shared flag object.
  std::shared_ptr<const StopFlag> flag = control.stop_flag();
  copy.withdraw_engine("A", "r");
  copy.file_game_request(3, GameRequest{GameRequest::Void{"v"}});
  copy.close_pause_gate();
  copy.request_stop("engine-failure");
  EXPECT_TRUE(control.stop_requested());
  EXPECT_TRUE(flag->load());
  EXPECT_EQ(control.current_stop_cause(), "engine-failure");
  EXPECT_EQ(control.withdrawal_reason("A"), "r");
  EXPECT_TRUE(control.peek_game_request(3));
  // The gate the copy closed reads as open here because the copy's stop came after it, so a stop
  // also opens the shared gate.
  EXPECT_FALSE(control.pause_gate()->paused);
  // A separately made control starts with no withdrawals, so the copy's withdrawal reached only
  // the control it was copied from.
  EXPECT_FALSE(new_run_control().withdrawal_reason("A"));
}

TEST(RunControl, AGameIsAnnouncedOnlyWhileTheRunIsNeitherStoppedNorHalted) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because every case's lambda captures nothing.
    void (*end)(RunControl&);
    bool announced;
  };
  const Case cases[] = {
      {"going on", [](RunControl&) {}, true},
      {"stopped", [](RunControl& c) { c.request_stop("operator"); }, false},
      {"halted", [](RunControl& c) { c.halt(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunControl control = new_run_control();
    RunControl copy = control;
    // The ending is applied to the copy and checked on the original, so each case also shows that
    // the stop and halt states are shared.
    c.end(copy);
    EXPECT_EQ(control.halted(), std::string_view(c.name) == "halted");
    int announcements = 0;
    // announce_game runs its callback only when it returns true, so in the stopped and halted
    // cases the count stays at zero.
    EXPECT_EQ(control.announce_game([&] { ++announcements; }), c.announced);
    EXPECT_EQ(announcements, c.announced ? 1 : 0);
  }
}

TEST(PauseGate, AnOpenGateOrASetStopFlagLetsAThreadThroughAtOnce) {
  RunControl open = new_run_control();
  open.wait_while_paused();

  PauseGate closed;
  closed.paused = true;
  StopFlag stopped{true};
  // A set stop flag lets the thread through without opening the gate, which is why paused is still
  // true afterwards.
  wait_while_paused(closed, stopped);
  EXPECT_TRUE(closed.paused);
}

TEST(PauseGate, AWaiterBehindAClosedGateIsReleasedByOpeningItOrByAStop) {
  for (bool by_stop : {false, true}) {
    RunControl control = new_run_control();
    control.close_pause_gate();
    std::promise<void> entered;
    auto waiter = std::async(std::launch::async,
                             [&, gate = control.pause_gate(), flag = control.stop_flag()] {
                               entered.set_value();
                               wait_while_paused(*gate, *flag);
                             });
    // The promise only shows that the thread has started, not that it has reached the wait, hence
    // the polling for the parked count below.
    entered.get_future().wait();
    // Parked, as it should be, or through the closed gate.
    auto parked = [gate = control.pause_gate()] {
      std::lock_guard lock(gate->mutex);
      return gate->parked;
    };
    // The poll ends when the waiter is parked or has already finished, and the next check fails in
    // the second case because a closed gate should hold it.
    ASSERT_TRUE(testing::eventually([&] {
      return parked() == 1 || waiter.wait_for(0s) == std::future_status::ready;
    }));
    EXPECT_EQ(waiter.wait_for(0s), std::future_status::timeout) << by_stop;
    if (by_stop) {
      control.request_stop("operator");
    } else {
      control.open_pause_gate();
    }
    ASSERT_EQ(waiter.wait_for(kHangDeadline), std::future_status::ready) << by_stop;
    // Opening the gate releases the waiter without recording a stop; only the stop path leaves
    // stop_requested true.
    EXPECT_EQ(control.stop_requested(), by_stop);
  }
}

TEST(PauseGate, EveryParkedThreadIsReleasedByOneStop) {
  RunControl control = new_run_control();
  control.close_pause_gate();
  std::vector<std::future<void>> waiters;
  for (int i = 0; i < 4; ++i) {
    // Each thread captures its own copy of the control, and the copies share one gate, so one stop
    // on the original must reach all four.
    waiters.push_back(std::async(std::launch::async, [control] { control.wait_while_paused(); }));
  }
  control.request_stop("operator");
  for (auto& waiter : waiters) {
    ASSERT_EQ(waiter.wait_for(kHangDeadline), std::future_status::ready);
  }
}

TEST(GameRequests, PeekLeavesTheRequestTakeRemovesItAndUnknownGamesGiveNothing) {
  RunControl control = new_run_control();
  EXPECT_EQ(control.peek_game_request(7), std::nullopt);
  EXPECT_EQ(control.take_game_request(7), std::nullopt);

  const GameRequest decision{GameRequest::Adjudicate{GameOutcome::BlackWins, "flagged by arbiter"}};
  const GameRequest voided{GameRequest::Void{"wrong opening"}};
  control.file_game_request(7, decision);
  control.file_game_request(8, voided);

  EXPECT_EQ(control.peek_game_request(7), decision);
  EXPECT_EQ(control.peek_game_request(7), decision);
  // Taking an unfiled game's request returns nothing and leaves games 7 and 8 as they were.
  EXPECT_EQ(control.take_game_request(9), std::nullopt);
  EXPECT_EQ(control.take_game_request(7), decision);
  EXPECT_EQ(control.take_game_request(7), std::nullopt);
  EXPECT_EQ(control.peek_game_request(7), std::nullopt);
  EXPECT_EQ(control.peek_game_request(8), voided);

  const GameRequest replaced{GameRequest::Void{"replayed"}};
  // Filing again for the same game replaces its pending request rather than queueing a second one.
  control.file_game_request(8, replaced);
  EXPECT_EQ(control.take_game_request(8), replaced);
}

TEST(Withdrawals, ALaterWithdrawalReplacesTheReason) {
  RunControl control = new_run_control();
  EXPECT_EQ(control.withdrawal_reason("Alpha"), std::nullopt);
  control.withdraw_engine("Alpha", "r1");
  control.withdraw_engine("Beta", "other");
  control.withdraw_engine("Alpha", "r2");
  EXPECT_EQ(control.withdrawal_reason("Alpha"), "r2");
  EXPECT_EQ(control.withdrawal_reason("Beta"), "other");
  // Engine names are matched exactly, so "alpha" does not find the withdrawal filed under "Alpha".
  EXPECT_EQ(control.withdrawal_reason("alpha"), std::nullopt);
  EXPECT_EQ(control.withdrawal_reason("Gamma"), std::nullopt);
}

}  // namespace
}  // namespace vantorelle
