// Whose engine a changed field of a run's configuration bears on.
#include "diagnostics/engine_changes.hpp"

#include <gtest/gtest.h>

#include "diagnostics/comparison_signals.hpp"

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
      relevant("/concurrency"),    relevant("/each/option/Hash"),
      relevant("/engine/0/nodes"), relevant("/engine/1/option/Use NNUE"),
      relevant("/engine/12"),      {"/engine/1/name", "engine", false},
      relevant("/engines/1"),
  };
  EXPECT_EQ(
      opponent_changes(differences, 0),
      (std::vector<std::string>{"/each/option/Hash", "/engine/1/option/Use NNUE", "/engine/12"}));
  // Without the anchor's entry every engine's change may be an opponent's, and the anchor's.
  EXPECT_EQ(opponent_changes(differences, std::nullopt).size(), 4u);
  std::vector<bool> bearing;
  for (const auto& d : differences) bearing.push_back(bears_on_anchor(d, 0));
  EXPECT_EQ(bearing, (std::vector<bool>{true, true, true, false, false, false, true}));
  EXPECT_TRUE(bears_on_anchor(differences[3], std::nullopt));
}

// The seed and the openings draw the games and change no engine: they bear on no one, and are
// kept apart to be named as what they are.
TEST(EngineChanges, TheSeedAndTheOpeningsDrawTheGames) {
  auto relevant = [](std::string path) { return ConfigDifference{std::move(path), "tournament"}; };
  const std::vector<ConfigDifference> differences = {
      relevant("/openings/order"), relevant("/rounds"),         relevant("/seed"),
      relevant("/openings"),       relevant("/openings_extra"), {"/seed", "tournament", false},
  };
  std::vector<bool> draws;
  std::vector<bool> bearing;
  for (const auto& d : differences) {
    draws.push_back(draws_the_games(d));
    bearing.push_back(bears_on_anchor(d, 0));
  }
  EXPECT_EQ(draws, (std::vector<bool>{true, false, true, true, false, true}));
  EXPECT_EQ(bearing, (std::vector<bool>{false, true, false, false, true, false}));
  const EngineChanges changes = engine_changes(differences, 0, RunAnalysis{}, RunAnalysis{});
  EXPECT_EQ(changes.anchor_fields, (std::vector<std::string>{"/rounds", "/openings_extra"}));
  EXPECT_EQ(changes.draw_fields,
            (std::vector<std::string>{"/openings/order", "/seed", "/openings"}));
  EXPECT_EQ(changes.draw_change_text(),
            "the games were drawn otherwise, by another seed or other openings (/openings/order, "
            "/seed, /openings), which changes no engine");
  EXPECT_EQ(EngineChanges{}.draw_change_text(), "");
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

// A run that covered an interpreted engine's script alone, its folder holding too many files to
// read its modules, says so beside the verdict on the binary, whichever it is.
TEST(EngineChanges, AScriptCoveredAloneIsSaid) {
  const std::string one(64, '1');
  const std::string two(64, '2');
  auto alone = [](RunAnalysis run) {
    run.engines[0].script_alone = true;
    return run;
  };
  const std::string kAlone =
      "; the current run covers the script alone, its folder holding too many files to read its "
      "modules";
  EXPECT_EQ(compare_engine_binary(recorded(one, "E"), alone(recorded(one, "E")), "A").text,
            "A's binary is unchanged: E (111111111111)" + kAlone);
  EXPECT_EQ(compare_engine_binary(recorded(one, "E"), alone(recorded(two, "E")), "A").text,
            "A's binary changed: E (111111111111) \u2192 E (222222222222)" + kAlone);
  EXPECT_EQ(compare_engine_binary(alone(recorded(one, "E")), alone(recorded(one, "E")), "A").text,
            "A's binary is unchanged: E (111111111111); both runs cover the script alone, its "
            "folder holding too many files to read its modules");
}

// A run of 200 games between the anchor "A" and "B" that recorded B's engine so, or no engine at
// all (a log written before engines were recorded).
RunAnalysis against_b(uint64_t wins, std::optional<RecordedEngine> b) {
  RunAnalysis run;
  run.anchor = "A";
  run.participants = {"A", "B"};
  run.format = "match";
  run.wdl = {wins, 200 - wins, 0};
  run.games = 200;
  run.score = static_cast<double>(wins) / 200.0;
  if (b) run.engines = {{"A", std::string(64, 'a'), false, "Alpha"}, std::move(*b)};
  return run;
}

// Between two runs that record their engines, an opponent one of them lacks the digest of may
// have been rebuilt in place: the anchor's score against it is not judged, and the verdict names
// it. Logs written before engines were recorded read as they always did.
TEST(EngineChanges, AnOpponentWithoutADigestMayHaveChanged) {
  const std::string x(64, '1');
  const RecordedEngine digested{"B", x, false, "Beta"};
  const RecordedEngine given_up{"B", std::nullopt, false, "Beta", true};
  const RecordedEngine unreadable{"B", std::nullopt, false, "Beta"};
  const struct {
    const char* name;
    std::optional<RecordedEngine> baseline;
    std::optional<RecordedEngine> current;
    BinaryChange change;
    std::string text;  // after "B's binary is "
    std::string note;
  } cases[] = {
      {"digest given up", digested, given_up, BinaryChange::Unrecorded,
       "unknown: the current run gave up its digest, so it may have changed",
       "the opponent's binary is unknown"},
      {"program unreadable", unreadable, digested, BinaryChange::Unrecorded,
       "unknown: the baseline run's log does not record it, so it may have changed",
       "the opponent's binary is unknown"},
      {"both given up", given_up, given_up, BinaryChange::Unrecorded,
       "unknown: the baseline run gave up its digest and the current run gave up its digest, so "
       "it may have changed",
       "the opponent's binary is unknown"},
      {"log before engines were recorded", std::nullopt, digested, BinaryChange::Unknown,
       "unknown: the baseline run's log does not record it", ""},
      {"log before engines were recorded, digest given up", std::nullopt, given_up,
       BinaryChange::Unknown,
       "unknown: the baseline run's log does not record it and the current run gave up its "
       "digest",
       ""},
      {"same digest", digested, digested, BinaryChange::Same, "unchanged: Beta (111111111111)", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunAnalysis baseline = against_b(100, c.baseline);
    const RunAnalysis current = against_b(160, c.current);
    const EngineChanges changes = engine_changes({}, 0, baseline, current);
    ASSERT_EQ(changes.opponent_binaries.size(), 1u);
    const EngineBinary& b = changes.opponent_binaries[0];
    EXPECT_EQ(b.change, c.change);
    EXPECT_EQ(b.text, "B's binary is " + c.text);
    const bool unjudged = c.change == BinaryChange::Unrecorded;
    EXPECT_EQ(changes.opponent_changed(), unjudged);
    EXPECT_EQ(changes.opponent_change_note(), c.note);
    const auto signals = compute_comparison_signals(baseline, current, {}, changes);
    ASSERT_FALSE(signals.empty());
    const ComparisonSignal& score = signals[0];
    EXPECT_EQ(score.status, unjudged ? SignalStatus::Inconclusive : SignalStatus::Improved);
    if (unjudged) {
      EXPECT_NE(score.detail.find(b.text), std::string::npos) << score.detail;
      EXPECT_EQ(score.note, c.note);
    }
  }
  // Another name stays a changed engine, whatever is known of its binary.
  RecordedEngine renamed = given_up;
  renamed.id_name = "Beta 2";
  const EngineChanges changes =
      engine_changes({}, 0, against_b(100, digested), against_b(100, renamed));
  EXPECT_EQ(changes.opponent_binaries[0].change, BinaryChange::Renamed);
  EngineChanges both = engine_changes({}, 0, against_b(100, digested), against_b(100, given_up));
  both.opponent_fields = {"/engine/1/depth"};
  EXPECT_EQ(both.opponent_change_note(),
            "the opponent's configuration changed and its binary is unknown");
}

}  // namespace
}  // namespace vantorelle
