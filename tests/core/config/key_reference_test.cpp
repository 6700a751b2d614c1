// The reference of the specification's keys: the checked-in page is what the field tables give,
// every key is explained, and every example is a specification the program accepts.
#include "config/key_reference.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "config/loader.hpp"
#include "config/validation.hpp"
#include "read_cases.hpp"

namespace vantorelle {
namespace {

const std::filesystem::path kCheckedIn =
    std::filesystem::path(VANTORELLE_SOURCE_ROOT) / kKeyReferencePath;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Set VANTORELLE_WRITE_KEY_REFERENCE=1 to write the page anew after changing a field table.
TEST(KeyReference, CheckedInPageMatchesTheFieldTables) {
  const std::string generated = specification_key_reference();
  if (std::getenv("VANTORELLE_WRITE_KEY_REFERENCE") != nullptr) {
    std::ofstream(kCheckedIn, std::ios::binary) << generated;
  }
  EXPECT_EQ(read_file(kCheckedIn), generated)
      << kCheckedIn << " is out of date: run this test with VANTORELLE_WRITE_KEY_REFERENCE=1 and "
      << "commit the page";
}

template <ModelRecord... Records>
std::multiset<std::string> keys_of_records() {
  std::multiset<std::string> keys;
  (
      [&] {
        for (const std::string& name : config_test::declared_names<Records>()) keys.insert(name);
      }(),
      ...);
  return keys;
}

// Table rows are "| `key` | value | default | meaning |"; none may leave a cell empty.
TEST(KeyReference, EveryKeyHasAValueADefaultAndAMeaning) {
  std::istringstream lines(specification_key_reference());
  std::multiset<std::string> keys;
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("| `")) continue;
    keys.insert(line.substr(3, line.find('`', 3) - 3));
    EXPECT_EQ(line.find("|  |"), std::string::npos) << line;
    EXPECT_FALSE(line.ends_with("|  |")) << line;
  }
  // The top level, the engine entry, and the nine other tables: a row for every declared key and
  // no other row.
  EXPECT_EQ(keys,
            (keys_of_records<TournamentConfig, EngineConfig, HumanPlayerConfig, ResourcePolicy,
                             OpeningsConfig, DrawAdjudication, ResignAdjudication, TbConfig,
                             SprtConfig, OutputConfig, TieBreakPolicy>()));
  for (const char* key : {"tc", "max-games", "rating-interval", "criteria", "twosided", "pieces"}) {
    EXPECT_TRUE(keys.contains(key)) << key;
  }
}

TEST(KeyReference, NamesTheTablesAsTheyAreWritten) {
  const std::string page = specification_key_reference();
  for (const char* heading :
       {"## `[[kibitzer]]`, `[[engine]]`, `[each]`", "## `[resources]`", "## `[[player]]`",
        "## `[openings]`", "## `[sprt]`", "## `[output]`", "## `[tie-breaks]`", "## `[tb]`"}) {
    EXPECT_NE(page.find(heading), std::string::npos) << heading;
  }
  EXPECT_NE(page.find("| `format` | one of `\"match\"`, `\"round-robin\"`"), std::string::npos);
  EXPECT_NE(page.find("| `games` | whole number, 0 to 4294967295 | `2` |"), std::string::npos);
  EXPECT_NE(page.find("| `max-games` | whole number, 0 or more | 20000 |"), std::string::npos);
  EXPECT_NE(page.find("- `tc` in `[[kibitzer]]`, `[[engine]]`, `[each]`: \":\" separates"),
            std::string::npos);
  EXPECT_NE(page.find("- `sprt`: the game budget is `max-games`"), std::string::npos);
}

TEST(KeyReference, EveryExampleLoadsAndValidates) {
  std::set<FormatKind> formats;
  for (const SpecificationExample& example : specification_examples()) {
    auto config = parse_tournament_config(example.toml);
    ASSERT_TRUE(config) << example.title << ": " << config.error().display();
    auto profiles = validate_engine_tournament(*config);
    EXPECT_TRUE(profiles) << example.title << ": " << profiles.error().display();
    formats.insert(config->format);
  }
  EXPECT_EQ(formats,
            (std::set<FormatKind>{FormatKind::Match, FormatKind::Gauntlet, FormatKind::RoundRobin,
                                  FormatKind::Swiss, FormatKind::Knockout}));
}

}  // namespace
}  // namespace vantorelle
