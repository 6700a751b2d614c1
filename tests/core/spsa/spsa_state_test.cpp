/*
 * Checks how an SPSA state is saved, rendered, read and matched. Each file test runs in its own
 * temporary directory, named from the test and the process id and emptied before and after. States
 * come from sample_state, so the completed count tells one save from another after reading back.
 * Saving is checked for the backup it leaves, for replacing a link instead of writing through it,
 * and for refusing values that JSON cannot hold. Reading is checked against exact error message
 * prefixes, and matching one binding at a time.
 */
#include "spsa/spsa_state.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/read_file.hpp"

namespace vantorelle {
namespace {

namespace fs = std::filesystem;

// Gives `completed` history records numbered from 1 and sets completed_iterations to the same
// count. The run directory is "tune/iteration-000" plus the number, so n = 2 gives
// tune/iteration-0002; from n = 10 on the number part has five digits.
SpsaState sample_state(uint32_t completed) {
  SpsaState state;
  state.spec_fingerprint = "spsa-v1-0123456789abcdef";
  state.engine = "candidate";
  state.theta = {0.25, 1.0};
  for (uint32_t n = 1; n <= completed; ++n) {
    // The seed is the largest value a uint64_t holds, so the read-back check sees whether a 64-bit
    // seed comes through JSON exactly.
    state.history.push_back({n,
                             18446744073709551615u,
                             0.75,
                             0.5,
                             0.0188,
                             0.1,
                             {1, -1},
                             {70, 0.5},
                             {58, -0.5},
                             {66, 0.0},
                             fs::path("tune") / ("iteration-000" + std::to_string(n))});
  }
  state.completed_iterations = completed;
  return state;
}

class SpsaStateFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test name and process id keep directories apart when several tests or test processes run
    // at once; remove_all first clears whatever an interrupted earlier run left.
    dir_ = fs::temp_directory_path() /
           ("spsa-state-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A file that cannot be read yields "<missing>", which fails the comparisons and parses instead
  // of stopping the test.
  std::string read(const fs::path& path) { return platform::read_file(path).value_or("<missing>"); }

  fs::path dir_;
};

TEST_F(SpsaStateFile, FirstSaveLeavesNoBackupAndTheSecondKeepsThePrevious) {
  const fs::path path = dir_ / "spsa-state.json";
  ASSERT_TRUE(save_spsa_state(path, sample_state(1)));
  EXPECT_TRUE(fs::exists(path));
  EXPECT_FALSE(fs::exists(dir_ / "spsa-state.json.bak"));

  ASSERT_TRUE(save_spsa_state(path, sample_state(2)));
  // The backup sits next to the state under its full name plus ".bak" and holds the state from
  // before the second save, with one completed iteration.
  auto backup = parse_spsa_state(read(dir_ / "spsa-state.json.bak"));
  ASSERT_TRUE(backup) << backup.error().to_string();
  EXPECT_EQ(backup->completed_iterations, 1u);
  auto current = parse_spsa_state(read(path));
  ASSERT_TRUE(current);
  EXPECT_EQ(current->completed_iterations, 2u);
  ASSERT_EQ(current->history.size(), 2u);
  EXPECT_EQ(current->history[1].seed, 18446744073709551615u);
  EXPECT_EQ(current->history[1].deltas, (std::vector<int8_t>{1, -1}));
  EXPECT_EQ(current->history[1].run_dir, fs::path("tune/iteration-0002"));
  EXPECT_EQ(current->theta, (std::vector<double>{0.25, 1.0}));
}

// A link planted at the state's name is no previous state: no backup is made through it, what it
// points to keeps its content, and the new state takes the name as a file of its own.
TEST_F(SpsaStateFile, ALinkAtTheStatesNameIsReplacedNotFollowed) {
  const fs::path path = dir_ / "spsa-state.json";
  const fs::path elsewhere = dir_ / "elsewhere.json";
  std::ofstream(elsewhere) << "theirs";
  fs::create_symlink(elsewhere, path);
  ASSERT_TRUE(save_spsa_state(path, sample_state(1)));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "spsa-state.json.bak")));
  EXPECT_EQ(read(elsewhere), "theirs");
  // symlink_status does not follow the link, so a link to a regular file does not pass here; only
  // a real file at the name does.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
  auto current = parse_spsa_state(read(path));
  ASSERT_TRUE(current) << current.error().to_string();
  EXPECT_EQ(current->completed_iterations, 1u);
}

// A value the JSON writer cannot store as a number (written as null) would strand every later
// resume: the save fails instead and the previous state stays as it was.
TEST_F(SpsaStateFile, AStateThatWouldNotReadBackIsNeverWritten) {
  const fs::path path = dir_ / "spsa-state.json";
  ASSERT_TRUE(save_spsa_state(path, sample_state(1)));
  const std::string before = read(path);
  // NaN and both infinities are tried in turn against the same file; after each failure the
  // one-iteration state is still there, and no backup was made either.
  for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    SpsaState state = sample_state(2);
    state.history[1].plus[1] = bad;
    auto saved = save_spsa_state(path, state);
    ASSERT_FALSE(saved) << bad;
    EXPECT_TRUE(saved.error().display().find("would not read back") != std::string::npos)
        << saved.error().display();
    EXPECT_EQ(read(path), before) << bad;
    EXPECT_FALSE(fs::exists(dir_ / "spsa-state.json.bak")) << bad;
  }
}

TEST_F(SpsaStateFile, RenderingIsTwoSpacePrettyWithoutFinalNewline) {
  // Zero completed iterations give an empty history, and a single theta value keeps the expected
  // text short; schema_version is never set here, so the 1 shown is a fresh state's own value.
  SpsaState state = sample_state(0);
  state.theta = {0.5};
  EXPECT_EQ(render_spsa_state(state),
            "{\n"
            "  \"schema_version\": 1,\n"
            "  \"spec_fingerprint\": \"spsa-v1-0123456789abcdef\",\n"
            "  \"engine\": \"candidate\",\n"
            "  \"completed_iterations\": 0,\n"
            "  \"theta\": [\n"
            "    0.5\n"
            "  ],\n"
            "  \"history\": []\n"
            "}");
}

TEST(SpsaStateReading, FaultsAndTolerances) {
  struct Case {
    const char* label;
    std::string text;
    const char* message_start;  // nullptr: read
  };
  // Both pieces stop before their closing brace so that each case can append history, extra keys
  // or the brace itself.
  const std::string head =
      R"({"schema_version": 1, "spec_fingerprint": "f", "engine": "e", "completed_iterations": 0, "theta": [0.5])";
  const std::string record =
      R"({"iteration": 1, "seed": 1, "plus_score": 1, "result_difference": 1, "a_k": 0.1, "c_k": 0.1, "deltas": [1], "plus": [1], "minus": [0], "updated": [1], "run_dir": "x")";
  // In the array form fields come by position: schema version, fingerprint, engine, completed
  // count, theta, history. The i8 case turns the deltas "[1]" just before "plus" into "[300]"; the
  // count case replaces the 25 characters of `"completed_iterations": 0` so the count reads 0.5.
  const Case cases[] = {
      {"extra keys are ignored", head + R"(, "history": [)" + record + R"(, "note": 1}], "x": 2})",
       nullptr},
      {"array form", R"([1, "f", "e", 0, [0.5], []])", nullptr},
      {"missing history", head + "}", "missing field `history`"},
      {"short array", R"([1, "f", "e"])",
       "invalid length 3, expected struct SpsaState with 6 elements"},
      {"not a record", "5", "invalid type: integer `5`, expected struct SpsaState"},
      {"duplicate key", head + R"(, "history": [], "engine": "e"})", "duplicate field `engine`"},
      {"sign outside i8",
       head + R"(, "history": [)" +
           std::string(record).replace(record.find("[1], \"plus\""), 3, "[300]") + "}]}",
       "invalid value: integer `300`, expected i8"},
      {"fraction for a count",
       std::string(head).replace(head.find("\"completed_iterations\": 0"), 25,
                                 "\"completed_iterations\": 0.5") +
           R"(, "history": []})",
       "invalid type: floating point `0.5`, expected u32"},
  };
  for (const Case& c : cases) {
    auto state = parse_spsa_state(c.text);
    // A null prefix means the text must read; otherwise reading must fail with a message that
    // starts with the prefix.
    if (c.message_start == nullptr) {
      EXPECT_TRUE(state) << c.label << ": " << state.error().to_string();
    } else {
      ASSERT_FALSE(state) << c.label;
      EXPECT_TRUE(state.error().message.starts_with(c.message_start))
          << c.label << ": " << state.error().message;
    }
  }
}

// The sample passes with its own fingerprint, engine and a count of 2; changing only the
// fingerprint's last character, the engine, the count or the schema version each makes it fail.
TEST(SpsaStateMatching, EveryBindingIsChecked) {
  SpsaState state = sample_state(1);
  EXPECT_TRUE(spsa_state_matches(state, "spsa-v1-0123456789abcdef", "candidate", 2));
  EXPECT_FALSE(spsa_state_matches(state, "spsa-v1-0123456789abcdee", "candidate", 2));
  EXPECT_FALSE(spsa_state_matches(state, "spsa-v1-0123456789abcdef", "baseline", 2));
  EXPECT_FALSE(spsa_state_matches(state, "spsa-v1-0123456789abcdef", "candidate", 3));
  state.schema_version = 2;
  EXPECT_FALSE(spsa_state_matches(state, "spsa-v1-0123456789abcdef", "candidate", 2));
}

}  // namespace
}  // namespace vantorelle
