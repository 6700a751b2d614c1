// What the games of a tournament measure: edits of how it runs leave the terms as they were; an
// edit of what the games measure is named by its key, with the values before and after.
#include "config/game_terms.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "config/loader.hpp"
#include "config/validation.hpp"

namespace vantorelle {

void PrintTo(const ChangedTerm& term, std::ostream* out) {
  *out << term.key.text() << ": " << term.before << " -> " << term.after;
}

namespace {

const std::string kBase =
    "games = 2\nrounds = 3\nconcurrency = 2\n"
    "[each]\ntc = \"10+0.1\"\n"
    "[[engine]]\nname = \"A\"\ncmd = \"a\"\n"
    "[[engine]]\nname = \"B\"\ncmd = \"b\"\n[engine.option]\nHash = 16\n"
    "[output]\npgn = \"games.pgn\"\n";

std::string terms_of(const std::string& toml) {
  auto config = parse_tournament_config(toml);
  EXPECT_TRUE(config) << (config ? "" : config.error().display());
  auto terms = game_terms_text(*config);
  EXPECT_TRUE(terms) << (terms ? "" : terms.error().display());
  return terms.value_or("");
}

std::string edited(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(GameTerms, AnEditOfWhatTheGamesMeasureIsNamedByItsKey) {
  struct Case {
    const char* name;
    std::string from;
    std::string to;
    std::optional<ChangedTerm> changed;
  };
  const std::vector<Case> cases = {
      {"time control", "tc = \"10+0.1\"", "tc = \"5+0.05\"",
       ChangedTerm{"each.tc", "\"10+0.1\"", "\"5+0.05\""}},
      {"games", "games = 2", "games = 4", ChangedTerm{"games", "2", "4"}},
      {"rounds", "rounds = 3", "rounds = 1", ChangedTerm{"rounds", "3", "1"}},
      {"an engine's option", "Hash = 16", "Hash = 64",
       ChangedTerm{KeyPath{"engine"}.at(1).key("option").key("Hash"), "16", "64"}},
      {"a key added", "cmd = \"a\"\n", "cmd = \"a\"\nnodes = 1000\n",
       ChangedTerm{KeyPath{"engine"}.at(0).key("nodes"), "absent", "1000"}},
      {"a key removed", "[engine.option]\nHash = 16\n", "",
       ChangedTerm{KeyPath{"engine"}.at(1).key("option").key("Hash"), "16", "absent"}},
      {"concurrency", "concurrency = 2", "concurrency = 8", std::nullopt},
      {"outputs", "pgn = \"games.pgn\"", "pgn = \"other.pgn\"", std::nullopt},
      {"an engine's start timeout", "cmd = \"b\"\n", "cmd = \"b\"\nstart-timeout = 90000\n",
       std::nullopt},
      {"the seed", "games = 2\n", "games = 2\nseed = 4\n", std::nullopt},
  };
  const std::string before = terms_of(kBase);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string after = terms_of(edited(kBase, c.from, c.to));
    EXPECT_EQ(first_changed_term(before, after), c.changed) << after;
  }
  EXPECT_EQ(first_changed_term(before, before), std::nullopt);
}

// The key is shown as validation shows it: array entries counted from 0, option names that are no
// bare key quoted as the file has them.
TEST(GameTerms, ChangedKeysAreShownAsTheFileWritesThem) {
  const std::string before = terms_of(kBase + "[[engine]]\ncmd = \"c\"\n");
  struct Case {
    std::string after;
    std::string key;
  };
  for (const Case& c : {
           Case{edited(kBase, "Hash = 16", "Hash = 8"), "engine[1].option.Hash"},
           Case{kBase + "[[engine]]\ncmd = \"c\"\n[engine.option]\n\"Skill Level\" = 3\n",
                "engine[2].option.\"Skill Level\""},
           Case{kBase + "[[engine]]\ncmd = \"c\"\ndepth = 9\n", "engine[2].depth"},
       }) {
    auto changed = first_changed_term(before, terms_of(c.after));
    ASSERT_TRUE(changed) << c.after;
    EXPECT_EQ(changed->key.text(), c.key);
  }
}

// Resume and validation point at the same engine with the same key: a fault of the second entry
// and a change to it are both "engine[1]".
TEST(GameTerms, ResumeNamesAnEngineAsValidationDoes) {
  auto refused =
      parse_tournament_config(edited(kBase, "cmd = \"b\"\n", "cmd = \"b\"\nnodes = 0\n"));
  ASSERT_TRUE(refused);
  auto fault = check_engine_tournament(*refused);
  ASSERT_FALSE(fault);
  const std::string with_nodes = edited(kBase, "cmd = \"b\"\n", "cmd = \"b\"\nnodes = 1000\n");
  auto changed =
      first_changed_term(terms_of(with_nodes), terms_of(edited(with_nodes, "1000", "2000")));
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->key, fault.error().key);
  EXPECT_EQ(changed->key.text(), "engine[1].nodes");
}

}  // namespace
}  // namespace vantorelle
