// A specification as compact JSON (declaration order) and as a JSON value tree (byte order).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "config/json_writer.hpp"
#include "read_cases.hpp"

namespace vantorelle::config_test {
namespace {

std::string compact(const std::string& toml) {
  std::string out = "<";  // what the caller had in the buffer stays
  auto done = tournament_config_to_json(parse_ok(toml), out);
  EXPECT_TRUE(done.has_value()) << done.error().display();
  EXPECT_TRUE(out.starts_with("<"));
  return out.substr(1);
}

TEST(ConfigJson, OneEngineAndOneTimeControl) {
  EXPECT_EQ(
      compact("[[engine]]\nname = \"sf\"\ncmd = \"sf\"\ntc = \"10+0.1\"\n"),
      R"({"schema-version":null,"mode":"engine","event":null,"site":null,"format":"match",)"
      R"("pairing-system":"score-swiss-legacy","dutch-backend":"bbp-pairings",)"
      R"("pairing-engine":null,"initial-color":"white","rounds":1,"games":2,"repeat":true,)"
      R"("noswap":false,"reverse":false,"color-rule":null,"round-games":null,"pairing-rule":null,"encounter-order":null,"seeds":1,"swiss-bye":1.0,"tie-breaks":null,)"
      R"("concurrency":1,"resources":{"max-threads":null,"max-memory-mb":null,)"
      R"("affinity":"off","priority":"normal"},"seed":null,"armageddon":false,)"
      R"("variant":"standard","startpos":null,"variant-policy":null,"opening-cycle":null,"wait":0,"recover":true,"maxmoves":null,)"
      R"("maxmoves-count":null,"draw-rule":null,"resign-rule":null,"score-line":null,"clock-start":null,"tb-probe-start":null,"pgn-crashes":null,)"
      R"("kibitzer":[],"max-crashes":null,"engine":[{"name":"sf","cmd":"sf","dir":null,)"
      R"("args":[],"env":{},"proto":null,"tc":"10+0.1","st":null,"delay":null,)"
      R"("bronstein":null,"hourglass":null,"depth":null,"nodes":null,"ponder":null,)"
      R"("option":{},"init":[],"restart":null,"timemargin":null,"overhead":null,"book":null,)"
      R"("book-depth":null,"whitepov":null,"trust":null,"start-timeout":null,)"
      R"("stall-timeout":null,"resource-threads":null,"resource-memory-mb":null,)"
      R"("priority":null}],"player":[],"each":null,"openings":null,"draw":null,)"
      R"("resign":null,"tb":null,"sprt":null,"pairings-file":null,"output":{"dir":null,)"
      R"("pgn":null,"epd":null,"jsonl":null,"live-pgn":null,"rating-interval":null,)"
      R"("outcome-interval":null,"quiet":false,"debug":false,"pgn-pv":false,)"
      R"("keep-logs":null}})");
}

const std::string kEveryTable = R"(
event = "a \"b\"\nc é/\u0001"
initial-color = "black"
swiss-bye = 0.5
seed = 18446744073709551615
[tie-breaks]
criteria = ["wins", "koya"]
[[kibitzer]]
cmd = "k"
st = nan
[[player]]
id = "p"
name = "P"
rating = 2000
title = "GM"
[each]
st = 0.5
env = { Z = "z", A = "a" }
option = { Text = "x", Neg = -5, Flag = true }
init = ["i"]
priority = "high"
[openings]
file = "o.epd"
[draw]
movenumber = 1
movecount = 2
score = 3
[resign]
movecount = 4
score = 5
[tb]
path = ["t"]
[sprt]
elo0 = 0
elo1 = 1e-6
alpha = 0.05
[output]
dir = "d"
)";

TEST(ConfigJson, EveryTableAndValueForm) {
  EXPECT_EQ(
      compact(kEveryTable),
      R"({"schema-version":null,"mode":"engine","event":"a \"b\"\nc é/\u0001","site":null,)"
      R"("format":"match","pairing-system":"score-swiss-legacy","dutch-backend":"bbp-pairings",)"
      R"("pairing-engine":null,"initial-color":"black","rounds":1,"games":2,"repeat":true,)"
      R"("noswap":false,"reverse":false,"color-rule":null,"round-games":null,"pairing-rule":null,"encounter-order":null,"seeds":1,"swiss-bye":0.5,)"
      R"("tie-breaks":{"mode":"ordered","criteria":["wins","koya"]},"concurrency":1,)"
      R"("resources":{"max-threads":null,"max-memory-mb":null,"affinity":"off",)"
      R"("priority":"normal"},"seed":18446744073709551615,"armageddon":false,)"
      R"("variant":"standard","startpos":null,"variant-policy":null,"opening-cycle":null,"wait":0,"recover":true,"maxmoves":null,)"
      R"("maxmoves-count":null,"draw-rule":null,"resign-rule":null,"score-line":null,"clock-start":null,"tb-probe-start":null,"pgn-crashes":null,)"
      R"("kibitzer":[{"name":null,"cmd":"k","dir":null,"args":[],"env":{},"proto":null,)"
      R"("tc":null,"st":null,"delay":null,"bronstein":null,"hourglass":null,"depth":null,)"
      R"("nodes":null,"ponder":null,"option":{},"init":[],"restart":null,"timemargin":null,)"
      R"("overhead":null,"book":null,"book-depth":null,"whitepov":null,"trust":null,)"
      R"("start-timeout":null,"stall-timeout":null,"resource-threads":null,)"
      R"("resource-memory-mb":null,"priority":null}],"max-crashes":null,"engine":[],)"
      R"("player":[{"id":"p","name":"P","rating":2000,"title":"GM","federation":null,)"
      R"("fide-id":null,"birth-date":null}],"each":{"name":null,"cmd":null,"dir":null,)"
      R"("args":[],"env":{"A":"a","Z":"z"},"proto":null,"tc":null,"st":0.5,"delay":null,)"
      R"("bronstein":null,"hourglass":null,"depth":null,"nodes":null,"ponder":null,)"
      R"("option":{"Flag":true,"Neg":-5,"Text":"x"},"init":["i"],"restart":null,)"
      R"("timemargin":null,"overhead":null,"book":null,"book-depth":null,"whitepov":null,)"
      R"("trust":null,"start-timeout":null,"stall-timeout":null,"resource-threads":null,)"
      R"("resource-memory-mb":null,"priority":"high"},"openings":{"file":"o.epd",)"
      R"("format":null,"order":"sequential","plies":1024,"start":1,"policy":"default",)"
      R"("exhaustion":"wrap","genfens":null},"draw":{"movenumber":1,"movecount":2,"score":3},)"
      R"("resign":{"movecount":4,"score":5,"twosided":false},"tb":{"path":["t"],"pieces":null},)"
      R"("sprt":{"elo0":0.0,"elo1":1e-6,"alpha":0.05,"beta":0.05,"max-games":null,)"
      R"("model":"logistic"},"pairings-file":null,"output":{"dir":"d","pgn":null,"epd":null,)"
      R"("jsonl":null,"live-pgn":null,"rating-interval":null,"outcome-interval":null,)"
      R"("quiet":false,"debug":false,"pgn-pv":false,"keep-logs":null}})");
}

TEST(ConfigJson, KeyOrderOfTheFileDoesNotMatter) {
  std::string a = compact("rounds = 3\nevent = \"e\"\n[output]\nquiet = true\ndir = \"d\"\n");
  std::string c = compact("event = \"e\"\nrounds = 3\n[output]\ndir = \"d\"\nquiet = true\n");
  EXPECT_EQ(a, c);
}

TEST(ConfigJson, PathThatIsNotUtf8FailsAndAppendsNothing) {
  TournamentConfig config;
  config.tb = TbConfig{.path = {std::filesystem::path(std::string("\xc3"))}};
  std::string out = "kept";
  auto done = tournament_config_to_json(config, out);
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error().display(), "io error: path contains invalid UTF-8 characters");
  EXPECT_EQ(out, "kept");
  auto tree = tournament_config_to_json_value(config);
  ASSERT_FALSE(tree.has_value());
  EXPECT_EQ(tree.error().display(), "io error: path contains invalid UTF-8 characters");
}

std::vector<std::string> keys_of(const json::Value& object) {
  std::vector<std::string> keys;
  for (const auto& member : *object.as_object()) keys.push_back(member.key);
  return keys;
}

TEST(ConfigJsonValue, EveryKeyInByteOrderWithNullForUnset) {
  TournamentConfig config = parse_ok("[[engine]]\ncmd = \"x\"\n");
  config.swiss_bye = std::nan("");
  auto tree = tournament_config_to_json_value(config);
  ASSERT_TRUE(tree.has_value());
  std::vector<std::string> keys = keys_of(*tree);
  EXPECT_EQ(keys.size(), 51u);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  auto at = [&](const std::string& key) { return std::find(keys.begin(), keys.end(), key); };
  EXPECT_LT(at("max-crashes"), at("maxmoves"));
  EXPECT_GT(at("pairings-file"), at("pairing-system"));
  for (const char* key : {"seed", "each", "openings", "sprt", "swiss-bye"}) {
    EXPECT_TRUE(tree->find(key)->is_null()) << key;
  }
  const json::Value& engines = *tree->find("engine");
  ASSERT_EQ(engines.as_array()->size(), 1u);
  std::vector<std::string> engine_keys = keys_of(engines.as_array()->front());
  EXPECT_EQ(engine_keys.size(), 28u);
  EXPECT_TRUE(std::is_sorted(engine_keys.begin(), engine_keys.end()));
  EXPECT_EQ(*engines.as_array()->front().find("cmd")->as_string(), "x");
  EXPECT_EQ(keys_of(*tree->find("output")).front(), "debug");
  EXPECT_EQ(tree->find("kibitzer")->as_array()->size(), 0u);
}

json::Value sorted(const json::Value& v) {
  if (const auto* items = v.as_array()) {
    json::Elements out;
    for (const auto& item : *items) out.push_back(sorted(item));
    return json::Value::array(std::move(out));
  }
  if (const auto* members = v.as_object()) {
    json::Value out = json::Value::object();
    for (const auto& m : *members) out.insert_sorted(m.key, sorted(m.value));
    return out;
  }
  return v;
}

TEST(ConfigJsonValue, HoldsTheMembersOfTheRendering) {
  TournamentConfig config = parse_ok(kEveryTable);
  auto tree = tournament_config_to_json_value(config);
  ASSERT_TRUE(tree.has_value());
  std::string rendered;
  ASSERT_TRUE(tournament_config_to_json(config, rendered).has_value());
  auto reparsed = json::parse(rendered);
  ASSERT_TRUE(reparsed.has_value()) << reparsed.error().to_string();
  EXPECT_EQ(json::to_compact(*tree), json::to_compact(sorted(*reparsed)));
  EXPECT_EQ(tree->find("seed")->as_u64(), 18446744073709551615u);
  EXPECT_EQ(tree->find("each")->find("option")->find("Neg")->as_i64(), -5);
}

}  // namespace
}  // namespace vantorelle::config_test
