// Whose engine a changed field of a run's configuration bears on.
#include "diagnostics/engine_changes.hpp"

#include <gtest/gtest.h>

namespace vantorelle {
namespace {

TournamentConfig entries(std::vector<std::optional<std::string>> names) {
  TournamentConfig config;
  for (auto& name : names) config.engine.push_back(EngineConfig{.name = std::move(name)});
  return config;
}

// The participants a run announced are the entries in order, their names derived where an entry
// gives none; without them only an entry's own name tells.
TEST(EngineChanges, TheAnchorsEntryIsItsPlaceAmongTheParticipants) {
  const auto unnamed = entries({std::nullopt, std::nullopt});
  EXPECT_EQ(anchor_engine_entry(unnamed, {"sf", "lc0"}, "lc0"), 1u);
  EXPECT_EQ(anchor_engine_entry(unnamed, {}, "lc0"), std::nullopt);
  EXPECT_EQ(anchor_engine_entry(entries({"a", "b"}), {}, "b"), 1u);
  // Participants that are not one to one with the entries say nothing of them.
  EXPECT_EQ(anchor_engine_entry(entries({"a", "b"}), {"b"}, "b"), 1u);
  EXPECT_EQ(anchor_engine_entry(unnamed, {"b"}, "b"), std::nullopt);
}

TEST(EngineChanges, OpponentsAreOtherEntriesAndEach) {
  auto relevant = [](std::string path) { return ConfigDifference{std::move(path), "engine"}; };
  const std::vector<ConfigDifference> differences = {
      relevant("/concurrency"),
      relevant("/each/option/Hash"),
      relevant("/engine/0/nodes"),
      relevant("/engine/1/option/Use NNUE"),
      relevant("/engine/12"),
      {"/engine/1/name", "engine", false},
      relevant("/engines/1"),
  };
  EXPECT_EQ(opponent_changes(differences, 0),
            (std::vector<std::string>{"/each/option/Hash", "/engine/1/option/Use NNUE",
                                      "/engine/12"}));
  // Without the anchor's entry every engine's change may be an opponent's, and the anchor's.
  EXPECT_EQ(opponent_changes(differences, std::nullopt).size(), 4u);
  std::vector<bool> bearing;
  for (const auto& d : differences) bearing.push_back(bears_on_anchor(d, 0));
  EXPECT_EQ(bearing, (std::vector<bool>{true, true, true, false, false, false, true}));
  EXPECT_TRUE(bears_on_anchor(differences[3], std::nullopt));
}

}  // namespace
}  // namespace vantorelle
