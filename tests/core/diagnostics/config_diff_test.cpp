// The differences between two tournament specifications: their paths, categories, relevance and
// the masking of engine environments.
#include "diagnostics/config_diff.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/loader.hpp"

namespace vantorelle {
namespace {

// Two engine entries share one command, and only A has options and an environment. Tests edit this
// text by find and replace on "Threads = 1" and "k-1", so both must stay in it. Otherwise find
// returns npos and std::string::replace throws std::out_of_range.
const std::string kBase = R"(
format = "match"
games = 2
[[engine]]
name = "A"
cmd = "/usr/games/stockfish"
option = { Hash = 16, Threads = 1 }
env = { LICENSE_KEY = "k-1" }
[[engine]]
name = "B"
cmd = "/usr/games/stockfish"
)";

// Parses both texts and diffs them as configurations. When the diff fails, value_or returns an
// empty list after EXPECT_TRUE has already failed the test, so an error never passes as "no
// differences".
std::vector<ConfigDifference> diff(const std::string& baseline, const std::string& current) {
  auto b = parse_tournament_config(baseline);
  auto c = parse_tournament_config(current);
  EXPECT_TRUE(b && c);
  auto differences = diff_run_configs(*b, *c);
  EXPECT_TRUE(differences);
  return differences.value_or(std::vector<ConfigDifference>{});
}

// Wraps a string as a JSON value, the form in which a difference holds its baseline and current
// sides.
json::Value text(std::string s) {
  return json::Value::string(std::move(s));
}

TEST(ConfigDiff, TheSameSpecificationHasNoDifferences) {
  EXPECT_TRUE(diff(kBase, kBase).empty());
}

TEST(ConfigDiff, AChangedEngineOptionIsOneDifferenceAtItsPointer) {
  std::string current = kBase;
  // Eleven characters is exactly "Threads = 1", so only the digit changes and Hash stays equal.
  // The result is one difference in the engine category, marked relevant, going from 1 to 4.
  current.replace(current.find("Threads = 1"), 11, "Threads = 4");
  auto differences = diff(kBase, current);
  ASSERT_EQ(differences.size(), 1u);
  EXPECT_EQ(differences[0], (ConfigDifference{"/engine/0/option/Threads", "engine", true,
                                              json::Value::integer(1), json::Value::integer(4)}));
}

struct PathCase {
  std::string name;
  std::string added;  // TOML keys go before the engines, tables after them
  std::string path;
  std::string category;
  bool relevant;
};

class ConfigDiffPaths : public testing::TestWithParam<PathCase> {};

TEST_P(ConfigDiffPaths, HaveTheirCategoryAndRelevance) {
  const auto& c = GetParam();
  // In TOML a bare key written after [[engine]] would belong to the last engine entry, so keys go
  // first. A case starting with '[' is a table and is appended instead.
  bool table = c.added.starts_with('[');
  auto differences = diff(kBase, table ? kBase + c.added : c.added + kBase);
  ASSERT_EQ(differences.size(), 1u);
  EXPECT_EQ(differences[0].path, c.path);
  EXPECT_EQ(differences[0].category, c.category);
  EXPECT_EQ(differences[0].performance_relevant, c.relevant);
}

// Metadata and output changes are marked not relevant and the rest relevant. A table the baseline
// lacks is one difference at the table itself: [each] with tc yields /each, not /each/tc.
INSTANTIATE_TEST_SUITE_P(
    Keys, ConfigDiffPaths,
    testing::Values(PathCase{"Site", "site = \"Home\"\n", "/site", "metadata", false},
                    PathCase{"Event", "event = \"Cup\"\n", "/event", "metadata", false},
                    PathCase{"Concurrency", "concurrency = 3\n", "/concurrency", "resources", true},
                    PathCase{"Variant", "variant = \"chess960\"\n", "/variant", "openings", true},
                    PathCase{"Seed", "seed = 4\n", "/seed", "tournament", true},
                    PathCase{"OutputDir", "[output]\ndir = \"elsewhere\"\n", "/output/dir",
                             "output", false},
                    PathCase{"EachTable", "[each]\ntc = \"1+0.1\"\n", "/each", "engine", true}),
    [](const auto& tested) { return tested.param.name; });

TEST(ConfigDiff, AnOptionOnOneSideOnlyLeavesTheOtherAbsent) {
  std::string current = kBase;
  // The edit keeps Threads = 1 and adds "a/b~c". In a JSON Pointer '~' escapes to ~0 and '/' to
  // ~1, giving a~1b~0c. The empty baseline stands for the option's absence.
  current.replace(current.find("Threads = 1"), 11, "Threads = 1, \"a/b~c\" = true");
  auto differences = diff(kBase, current);
  ASSERT_EQ(differences.size(), 1u);
  EXPECT_EQ(differences[0].path, "/engine/0/option/a~1b~0c");
  EXPECT_FALSE(differences[0].baseline);
  EXPECT_EQ(differences[0].current, json::Value::boolean(true));
}

TEST(ConfigDiff, EnvironmentValuesAreNeverShown) {
  std::string changed = kBase;
  changed.replace(changed.find("k-1"), 3, "k-2");
  auto one = diff(kBase, changed);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].path, "/engine/0/env/LICENSE_KEY");
  // Both sides read "<redacted>" though the values differ, while the path still names the
  // variable.
  EXPECT_EQ(one[0].baseline, text("<redacted>"));
  EXPECT_EQ(one[0].current, text("<redacted>"));

  // A whole entry added, with an environment of its own: the names stay, the values go.
  auto appended = diff(kBase, kBase +
                                  "[[engine]]\nname = \"C\"\ncmd = \"c\"\n"
                                  "env = { TOKEN = \"t-secret\", HOME = \"/h\" }\n");
  // A new entry is one difference at its index with no baseline, and current holds the whole
  // entry.
  ASSERT_EQ(appended.size(), 1u);
  EXPECT_EQ(appended[0].path, "/engine/2");
  EXPECT_FALSE(appended[0].baseline);
  const json::Value* env = appended[0].current->find("env");
  ASSERT_NE(env, nullptr);
  EXPECT_EQ(json::to_compact(*env), R"({"HOME":"<redacted>","TOKEN":"<redacted>"})");
  EXPECT_EQ(*appended[0].current->find("name"), text("C"));
}

struct RedactCase {
  std::string name;
  std::string path;
  std::string value;  // compact JSON
  std::string shown;
};

class RedactEnv : public testing::TestWithParam<RedactCase> {};

TEST_P(RedactEnv, MasksEveryEnvironmentValueUnderThePath) {
  const auto& c = GetParam();
  auto value = json::parse(c.value);
  ASSERT_TRUE(value);
  EXPECT_EQ(json::to_compact(redact_env_value(c.path, *value)), c.shown);
}

// Masking follows the path: a variable under env, an env table, or an engine list or each table
// that contains env. A null value stays null, and an env key under option is left as it is.
INSTANTIATE_TEST_SUITE_P(
    Paths, RedactEnv,
    testing::Values(
        RedactCase{"Variable", "/engine/0/env/KEY", R"("s")", R"("<redacted>")"},
        RedactCase{"KibitzerTable", "/kibitzer/1/env", R"({"KEY":"s"})", R"({"KEY":"<redacted>"})"},
        RedactCase{"EachTable", "/each/env", R"({"A":"1","B":"2"})",
                   R"({"A":"<redacted>","B":"<redacted>"})"},
        RedactCase{"WholeEngineList", "/engine", R"([{"env":{"K":"s"},"name":"x"}])",
                   R"([{"env":{"K":"<redacted>"},"name":"x"}])"},
        RedactCase{"WholeEach", "/each", R"({"env":{"K":"s"},"tc":"1+0"})",
                   R"({"env":{"K":"<redacted>"},"tc":"1+0"})"},
        RedactCase{"UnsetTable", "/engine/0/env", "null", "null"},
        RedactCase{"OtherKeys", "/engine/0/option/env", R"({"x":"s"})", R"({"x":"s"})"}),
    [](const auto& tested) { return tested.param.name; });

}  // namespace
}  // namespace vantorelle
