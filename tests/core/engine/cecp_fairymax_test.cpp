// CecpEngine against a real CECP engine, Debian's fairymax.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "uci_test_support.hpp"

namespace vantorelle {
namespace {

// The command is a fixed absolute path, so these tests need that binary installed at that
// location.
EngineProfile fairymax_profile() {
  EngineProfile profile;
  profile.name = "fmax";
  profile.cmd = "/usr/games/fairymax";
  profile.start_timeout_ms = 60000;
  profile.tc = TimeControl::sessions({{std::nullopt, 3000, 100}});
  return profile;
}

TEST(CecpFairymax, HandshakeReportsNameAndOptions) {
  // With std::nullopt as the transcript path, no transcript file is written.
  CecpEngine engine(fairymax_profile(), std::nullopt);
  ASSERT_TRUE(engine.start());
  ASSERT_TRUE(engine.myname());
  EXPECT_TRUE(engine.myname()->starts_with("Fairy-Max")) << *engine.myname();
  const auto& options = engine.options();
  // The option is looked up by name, not by position, so its place in the engine's option list
  // does not matter.
  auto threshold = std::find_if(options.begin(), options.end(),
                                [](const UciOption& o) { return o.name == "Resign Threshold"; });
  ASSERT_NE(threshold, options.end());
  EXPECT_EQ(*threshold, (UciOption{"Resign Threshold", "spin", "800", 200, 1200, {}}));
  engine.quit();
  // After quit, the engine process must no longer be alive.
  EXPECT_FALSE(engine.is_alive());
}

// Fairy-Max reads a check option only as 1 or 0: "true" would leave it never resigning.
TEST(CecpFairymax, ACheckOptionReachesItAsOneOrZero) {
  testing::TempDir dir;
  const auto transcript = dir.path() / "fmax.log";
  auto profile = fairymax_profile();
  profile.options = {{"Resign", std::int64_t{1}}, {"Automatic persistent-hash dialog", false}};
  CecpEngine engine(profile, transcript);
  auto started = engine.start();
  ASSERT_TRUE(started) << started.error().display();
  engine.quit();
  // The transcript must hold these exact lines, showing that the integer 1 and the bool false both
  // reach the engine as digits.
  const auto sent = testing::sent_lines(transcript);
  EXPECT_NE(std::ranges::find(sent, "option Resign=1"), sent.end());
  EXPECT_NE(std::ranges::find(sent, "option Automatic persistent-hash dialog=0"), sent.end());
}

TEST(CecpFairymax, PlaysLegalMovesForBothSidesAtAShortTimeControl) {
  CecpEngine engine(fairymax_profile(), std::nullopt);
  ASSERT_TRUE(engine.start());
  ASSERT_TRUE(engine.new_game(VariantKind::Standard));
  auto game = game_from_startpos();
  SearchPosition position;
  SearchLimits limits;
  limits.wtime = 3000;
  limits.btime = 3000;
  bool thought = false;
  // Each reply is applied to the local game, and the full move history is sent as the next
  // position, so the engine plays both sides for six plies.
  for (int ply = 0; ply < 6; ++ply) {
    auto outcome = engine.search(position, limits, SearchBudget{3000, 5000});
    ASSERT_TRUE(outcome) << failure_debug_form(outcome.error());
    ASSERT_TRUE(apply_move_text(game, outcome->best_move)) << outcome->best_move;
    position.moves = game.moves();
    // Only one of the six searches needs to report an eval for this to pass.
    thought = thought || outcome->eval.has_value();
  }
  EXPECT_TRUE(thought);
  engine.stop();
  engine.quit();
}

}  // namespace
}  // namespace vantorelle
