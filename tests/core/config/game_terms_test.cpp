// What the games of a tournament measure: edits of how it runs leave the terms as they were; an
// edit of what the games measure is named by its key, with the values before and after.
#include "config/game_terms.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "config/loader.hpp"

namespace vantorelle {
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
       ChangedTerm{"engine[2].option.Hash", "16", "64"}},
      {"a key added", "cmd = \"a\"\n", "cmd = \"a\"\nnodes = 1000\n",
       ChangedTerm{"engine[1].nodes", "absent", "1000"}},
      {"a key removed", "[engine.option]\nHash = 16\n", "",
       ChangedTerm{"engine[2].option.Hash", "16", "absent"}},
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

}  // namespace
}  // namespace vantorelle
