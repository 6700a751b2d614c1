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

// A run that recorded the anchor's engine "A" so.
RunAnalysis recorded(std::optional<std::string> sha256, std::optional<std::string> id_name) {
  RunAnalysis run;
  run.anchor = "A";
  run.engines = {{"A", std::move(sha256), false, std::move(id_name)}};
  return run;
}

// The name an engine gives itself is part of it: the same file under another name is a changed
// engine, named with both names; a name recorded by one run only says nothing.
TEST(EngineChanges, AnotherNameIsAnotherEngine) {
  const std::string one(64, '1');
  const std::string two(64, '2');
  const struct {
    const char* name;
    RunAnalysis baseline;
    RunAnalysis current;
    BinaryChange change;
    std::string text;
  } cases[] = {
      {"same file, other name", recorded(one, "SF 15.1"), recorded(one, "SF 16 dev"),
       BinaryChange::Renamed,
       "A's engine changed its name: SF 15.1 \u2192 SF 16 dev, from the same binary "
       "(111111111111)"},
      {"other file, other name", recorded(one, "SF 15.1"), recorded(two, "SF 16 dev"),
       BinaryChange::Changed,
       "A's binary changed: SF 15.1 (111111111111) \u2192 SF 16 dev (222222222222)"},
      {"unrecorded file, other name", recorded(std::nullopt, "SF 15.1"), recorded(one, "SF 16"),
       BinaryChange::Renamed,
       "A's engine changed its name: SF 15.1 \u2192 SF 16; its binary is unknown: the baseline "
       "run's log does not record it"},
      {"same file, one name unrecorded", recorded(one, std::nullopt), recorded(one, "SF 16"),
       BinaryChange::Same, "A's binary is unchanged: SF 16 (111111111111)"},
  };
  for (const auto& c : cases) {
    const EngineBinary binary = compare_engine_binary(c.baseline, c.current, "A");
    EXPECT_EQ(binary.change, c.change) << c.name;
    EXPECT_EQ(binary.text, c.text) << c.name;
    EXPECT_EQ(engine_differs(binary), c.change != BinaryChange::Same) << c.name;
  }
  EngineChanges changes;
  changes.opponent_binaries = {compare_engine_binary(cases[0].baseline, cases[0].current, "A")};
  EXPECT_TRUE(changes.opponent_changed());
  EXPECT_EQ(changes.opponent_change_note(), "the opponent's name changed");
  changes.opponent_fields = {"/engine/1/depth"};
  EXPECT_EQ(changes.opponent_change_note(), "the opponent's configuration and name changed");
}

}  // namespace
}  // namespace vantorelle
