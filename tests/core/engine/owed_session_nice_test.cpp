#include "engine/owed_session_nice.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "session_nice_hog.hpp"
#include "uci_test_support.hpp"

namespace vantorelle {
namespace {

using namespace std::chrono_literals;

// A process that leads a session of its own and waits for its input.
EngineProcess start_session_leader(std::string name) {
  auto process = spawn_engine_process(
      EngineCommand{std::move(name), VANTORELLE_TOOL_PROC_CHILD, {"echo up"}, {}, {}, 10'000, true},
      std::nullopt);
  EXPECT_TRUE(process) << process.error().display();
  auto up = process->read_line(std::chrono::steady_clock::now() + 60s);
  EXPECT_TRUE(up && up->text == "up");
  return std::move(*process);
}

// Changes handed over are asked for until they take, with nothing more of the caller's; one whose
// session has ended is owed no more, and keeps none behind it waiting.
TEST(OwedSessionNice, TakesInTheBackgroundPastAnEndedSession) {
  if (!platform::autogroup_scheduling()) GTEST_SKIP() << "the scheduler does not share by session";
  auto gone = start_session_leader("gone");
  auto live = start_session_leader("live");
  std::vector<platform::SessionNiceChange> changes;
  for (const EngineProcess* process : {&gone, &live}) {
    auto change = platform::SessionNiceChange::open(process->pid(), 19);
    ASSERT_TRUE(change) << change.error().display();
    changes.push_back(std::move(*change));
  }
  ASSERT_TRUE(gone.kill_process_tree());
  OwedSessionNice owed(std::move(changes));
  EXPECT_TRUE(testing::eventually([&] { return owed.pending() == 0; }));
  EXPECT_TRUE(testing::autogroup_line(live.pid()).ends_with(" nice 19"))
      << testing::autogroup_line(live.pid());
}

// An engine whose session is owed its nice value starts its games at once, while the system still
// keeps every turn from it, and its session takes the value once the turns come free, between
// games.
TEST(SlowOwedSessionNiceDeathTest, AGameStartsWithoutWaitingForTheOwedValue) {
  if (auto why = testing::turns_cannot_be_kept()) GTEST_SKIP() << *why;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto game_at_once = [] {
    testing::keep_turns_from([](auto end_hog) {
      EngineProfile profile = testing::fake_profile();
      profile.priority = ProcessPriority::Idle;
      UciEngine engine(profile, std::nullopt);
      if (!engine.start()) std::exit(3);
      const pid_t pid = engine.process()->pid();
      const auto asked = std::chrono::steady_clock::now();
      const bool ready = engine.new_game(VariantKind::Standard).has_value();
      // Asking for the value again would wait out 5 s.
      const bool at_once = std::chrono::steady_clock::now() - asked < 4s;
      const bool owed = testing::autogroup_line(pid).ends_with(" nice 0");
      end_hog();
      const bool taken =
          testing::eventually([&] { return testing::autogroup_line(pid).ends_with(" nice 19"); });
      std::exit((ready && at_once ? 0 : 1) + (owed ? 0 : 2) + (taken ? 0 : 4));
    });
  };
  EXPECT_EXIT(game_at_once(), ::testing::ExitedWithCode(0),
              "^warning: engine 'fake': the system has not given its session the nice value 19 "
              "yet .*\n$");
}

}  // namespace
}  // namespace vantorelle
