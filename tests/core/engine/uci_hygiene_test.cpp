// No process of an engine outlives its UciEngine: quit, quit ignored, and destruction alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uci_test_support.hpp"

namespace vantorelle {
namespace {

using testing::live_group_members;

TEST(UciHygiene, NoProcessOfTheEngineGroupIsLeft) {
  struct Case {
    std::string what;
    std::vector<std::string> args;
    bool quit;  // else the engine object is only destroyed
  };
  std::vector<Case> cases = {
      {"quit", {"--spawn-child"}, true},
      {"quit ignored: killed after 2 s", {"--spawn-child", "--ignore-quit"}, true},
      {"destroyed without quit", {"--spawn-child"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pid_t group = 0;
    {
      UciEngine engine(testing::fake_profile(c.args), std::nullopt);
      ASSERT_TRUE(engine.start());
      group = engine.process()->pid();
      // The engine and the child it started, which holds the engine's pipes.
      ASSERT_TRUE(testing::eventually([&] { return live_group_members(group).size() == 2; }));
      if (c.quit) {
        engine.quit();
        EXPECT_FALSE(engine.is_alive());
        EXPECT_EQ(engine.process(), nullptr);
      }
    }
    EXPECT_TRUE(testing::eventually([&] { return live_group_members(group).empty(); }));
  }
}

}  // namespace
}  // namespace vantorelle
