// The operator's presses: the first asks to stop and says so, every later one aborts; for runs
// played one after another, the stop reaches the run in play and every run after it.
#include "live/ctrl_c.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "events/result_events.hpp"

namespace vantorelle {
namespace {

TEST(CtrlCHandler, TheFirstPressStopsAndEveryLaterOneAborts) {
  int stops = 0;
  std::vector<std::string> said;
  CtrlCHandler handler([&] { ++stops; }, [&](std::string_view text) { said.emplace_back(text); });
  EXPECT_FALSE(handler.press());
  EXPECT_EQ(stops, 1);
  EXPECT_TRUE(handler.press());
  EXPECT_TRUE(handler.press());
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(said, (std::vector<std::string>{
                      "\nstopping after in-flight games finish; press Ctrl-C again to abort now\n",
                      "\naborting\n", "\naborting\n"}));
}

TEST(SuccessiveRunsStop, StopsTheRunInPlayAndEveryLaterOne) {
  SuccessiveRunsStop runs;
  RunControl first = runs.next_run();
  RunControl second = runs.next_run();
  EXPECT_FALSE(runs.requested());
  EXPECT_FALSE(second.stop_requested());
  runs.request();
  EXPECT_TRUE(runs.requested());
  EXPECT_EQ(second.current_stop_cause(), std::string(kOperatorStopCause));
  // A run that ended before the press is not its concern.
  EXPECT_FALSE(first.stop_requested());
  RunControl third = runs.next_run();
  EXPECT_EQ(third.current_stop_cause(), std::string(kOperatorStopCause));
}

}  // namespace
}  // namespace vantorelle
