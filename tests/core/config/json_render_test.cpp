// A specification as compact JSON (declaration order) and as a JSON value tree (byte order).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/json_writer.hpp"
#include "read_cases.hpp"

namespace vantorelle::config_test {
namespace {

// Parses the text, renders it into a buffer that already holds "<", and returns only what the
// renderer added, so every test also checks that rendering appends.
std::string compact(const std::string& toml) {
  std::string out = "<";  // what the caller had in the buffer stays
  auto done = tournament_config_to_json(parse_ok(toml), out);
  EXPECT_TRUE(done.has_value()) << done.error().display();
  // A renderer that cleared or overwrote the buffer would lose this marker.
  EXPECT_TRUE(out.starts_with("<"));
  // Drops the one-character marker, leaving just the JSON.
  return out.substr(1);
}

// Renderings of keys by name, in no particular order.
using Pinned = std::vector<std::pair<std::string_view, std::string>>;

// The compact JSON of a `Record`: its declared keys in declaration order, each with the rendering
// `pinned` gives it (a later entry wins), or null. Only the keys that are set or have a default are
// written out in these tests, so a new optional key changes nothing here; a pinned name that is not
// a key fails.
template <ModelRecord Record>
std::string rendering(const Pinned& pinned) {
  const std::vector<std::string> names = declared_names<Record>();
  // A misspelled pinned name would otherwise be silently ignored and its key rendered as null.
  for (const auto& entry : pinned) {
    EXPECT_NE(std::find(names.begin(), names.end(), entry.first), names.end())
        << entry.first << " is not a key of " << RecordKeys<Record>::kTypeName;
  }
  // With only "{" in `out`, size 1 means no member has been written yet, which is how the next
  // line leaves the comma off the first key.
  std::string out = "{";
  for (const std::string& name : names) {
    if (out.size() > 1) out += ',';
    // Searching from the back makes a later entry win: `kTopLevelDefaults` pins "engine" to "[]",
    // and a test that appends {"engine", "[...]"} gets its own array, because the reverse search
    // meets it first.
    auto value = std::find_if(pinned.rbegin(), pinned.rend(),
                              [&](const auto& entry) { return entry.first == name; });
    // A declared key that no entry pins is written as null, which is how unset optional keys are
    // expected to appear.
    out += "\"" + name + "\":" + (value == pinned.rend() ? "null" : value->second);
  }
  return out + "}";
}

// Takes `base` by value and appends, so the defaults are left unchanged and entries from `more`
// come later, where `rendering` lets them override.
Pinned operator+(Pinned base, const Pinned& more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

// What the top level of every specification holds unless it says otherwise.
const Pinned kTopLevelDefaults = {
    {"mode", R"("engine")"},
    {"format", R"("match")"},
    {"pairing-system", R"("score-swiss-legacy")"},
    {"dutch-backend", R"("bbp-pairings")"},
    {"initial-color", R"("white")"},
    {"rounds", "1"},
    {"games", "2"},
    {"repeat", "true"},
    {"noswap", "false"},
    {"reverse", "false"},
    {"seeds", "1"},
    {"swiss-bye", "1.0"},
    {"concurrency", "1"},
    {"resources",
     R"({"max-threads":null,"max-memory-mb":null,"affinity":"off","priority":"normal"})"},
    {"armageddon", "false"},
    {"variant", R"("standard")"},
    {"wait", "0"},
    {"recover", "true"},
    {"kibitzer", "[]"},
    {"engine", "[]"},
    {"player", "[]"},
    {"output", R"({"dir":null,"pgn":null,"epd":null,"jsonl":null,"live-pgn":null,)"
               R"("rating-interval":null,"outcome-interval":null,"quiet":false,"debug":false,)"
               R"("pgn-pv":false,"keep-logs":null})"},
};

// What an engine entry, a kibitzer or `[each]` holds unless it says otherwise.
const Pinned kEngineDefaults = {{"args", "[]"}, {"env", "{}"}, {"option", "{}"}, {"init", "[]"}};

// Only the engine entry differs from the defaults; its own rendering is built from the engine
// defaults plus the three keys the text sets, then spliced in as a one-element array.
TEST(ConfigJson, OneEngineAndOneTimeControl) {
  const std::string engine = rendering<EngineConfig>(
      kEngineDefaults + Pinned{{"name", R"("sf")"}, {"cmd", R"("sf")"}, {"tc", R"("10+0.1")"}});
  EXPECT_EQ(
      compact("[[engine]]\nname = \"sf\"\ncmd = \"sf\"\ntc = \"10+0.1\"\n"),
      rendering<TournamentConfig>(kTopLevelDefaults + Pinned{{"engine", "[" + engine + "]"}}));
}

// One specification touching every table, with values chosen for their rendering: escapes and
// non-ASCII text in `event`, the largest 64-bit seed, a NaN time, inline tables whose keys are not
// in byte order, a negative integer option, and a very small float.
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

// In the expected text, `env` and `option` members come out in byte order (A before Z, Flag before
// Neg before Text) whatever the file's order, the NaN `st` becomes null, the integer `elo0 = 0` is
// written as the float 0.0, and the tables the text leaves partly unset show their defaults, such
// as `plies` 1024 and `beta` 0.05.
TEST(ConfigJson, EveryTableAndValueForm) {
  const std::string kibitzer =
      rendering<EngineConfig>(kEngineDefaults + Pinned{{"cmd", R"("k")"}, {"st", "null"}});
  const std::string each = rendering<EngineConfig>(
      kEngineDefaults + Pinned{{"env", R"({"A":"a","Z":"z"})"},
                               {"st", "0.5"},
                               {"option", R"({"Flag":true,"Neg":-5,"Text":"x"})"},
                               {"init", R"(["i"])"},
                               {"priority", R"("high")"}});
  EXPECT_EQ(
      compact(kEveryTable),
      rendering<TournamentConfig>(
          kTopLevelDefaults +
          Pinned{
              {"event", R"("a \"b\"\nc é/\u0001")"},
              {"initial-color", R"("black")"},
              {"swiss-bye", "0.5"},
              {"tie-breaks", R"({"mode":"ordered","criteria":["wins","koya"]})"},
              {"seed", "18446744073709551615"},
              {"kibitzer", "[" + kibitzer + "]"},
              {"player", R"([{"id":"p","name":"P","rating":2000,"title":"GM","federation":null,)"
                         R"("fide-id":null,"birth-date":null}])"},
              {"each", each},
              {"openings", R"({"file":"o.epd","format":null,"order":"sequential","plies":1024,)"
                           R"("start":1,"policy":"default","exhaustion":"wrap","genfens":null,)"
                           R"("epd-counters":null})"},
              {"draw", R"({"movenumber":1,"movecount":2,"score":3})"},
              {"resign", R"({"movecount":4,"score":5,"twosided":false})"},
              {"tb", R"({"path":["t"],"pieces":null})"},
              {"sprt", R"({"elo0":0.0,"elo1":1e-6,"alpha":0.05,"beta":0.05,"max-games":null,)"
                       R"("model":"logistic"})"},
              {"output", R"({"dir":"d","pgn":null,"epd":null,"jsonl":null,"live-pgn":null,)"
                         R"("rating-interval":null,"outcome-interval":null,"quiet":false,)"
                         R"("debug":false,"pgn-pv":false,"keep-logs":null})"},
          }));
}

// Both texts hold the same keys in different orders, at the top level and inside `[output]`;
// rendering follows declaration order, so the two outputs must match byte for byte.
TEST(ConfigJson, KeyOrderOfTheFileDoesNotMatter) {
  std::string a = compact("rounds = 3\nevent = \"e\"\n[output]\nquiet = true\ndir = \"d\"\n");
  std::string c = compact("event = \"e\"\nrounds = 3\n[output]\ndir = \"d\"\nquiet = true\n");
  EXPECT_EQ(a, c);
}

// The single byte 0xC3 opens a two-byte UTF-8 sequence and nothing follows it, so the path cannot
// be written as JSON text.
TEST(ConfigJson, PathThatIsNotUtf8FailsAndAppendsNothing) {
  TournamentConfig config;
  config.tb = TbConfig{.path = {std::filesystem::path(std::string("\xc3"))}};
  std::string out = "kept";
  auto done = tournament_config_to_json(config, out);
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error().display(), "io error: path contains invalid UTF-8 characters");
  // A failed render leaves the caller's buffer exactly as it was, not holding a partial object.
  EXPECT_EQ(out, "kept");
  auto tree = tournament_config_to_json_value(config);
  ASSERT_FALSE(tree.has_value());
  EXPECT_EQ(tree.error().display(), "io error: path contains invalid UTF-8 characters");
}

// Collects member keys in the order the object stores them; callers pass only values that are
// objects.
std::vector<std::string> keys_of(const json::Value& object) {
  std::vector<std::string> keys;
  for (const auto& member : *object.as_object()) keys.push_back(member.key);
  return keys;
}

// The value tree, unlike the compact text, holds its keys in byte order, with null for each unset
// key.
TEST(ConfigJsonValue, EveryKeyInByteOrderWithNullForUnset) {
  TournamentConfig config = parse_ok("[[engine]]\ncmd = \"x\"\n");
  // A NaN can't be written as a JSON number, so it is expected to come out as null like an unset
  // key.
  config.swiss_bye = std::nan("");
  auto tree = tournament_config_to_json_value(config);
  ASSERT_TRUE(tree.has_value());
  std::vector<std::string> keys = keys_of(*tree);
  std::vector<std::string> declared = declared_names<TournamentConfig>();
  std::sort(declared.begin(), declared.end());
  EXPECT_EQ(keys, declared);
  auto at = [&](const std::string& key) { return std::find(keys.begin(), keys.end(), key); };
  // In byte order '-' sorts before 'm', so "max-crashes" comes before "maxmoves" even though
  // "maxm" looks alphabetically earlier.
  EXPECT_LT(at("max-crashes"), at("maxmoves"));
  // "pairing-system" and "pairings-file" share "pairing"; then '-' meets 's', and '-' is the
  // smaller byte.
  EXPECT_GT(at("pairings-file"), at("pairing-system"));
  // Keys the text never set and the NaN `swiss-bye` are both null here.
  for (const char* key : {"seed", "each", "openings", "sprt", "swiss-bye"}) {
    EXPECT_TRUE(tree->find(key)->is_null()) << key;
  }
  const json::Value& engines = *tree->find("engine");
  ASSERT_EQ(engines.as_array()->size(), 1u);
  std::vector<std::string> engine_keys = keys_of(engines.as_array()->front());
  std::vector<std::string> declared_engine = declared_names<EngineConfig>();
  std::sort(declared_engine.begin(), declared_engine.end());
  EXPECT_EQ(engine_keys, declared_engine);
  EXPECT_EQ(*engines.as_array()->front().find("cmd")->as_string(), "x");
  // The `[output]` object is byte-ordered too: "debug" sorts before "dir" and every other key of
  // that table.
  EXPECT_EQ(keys_of(*tree->find("output")).front(), "debug");
  // An empty array stays an empty array, not null.
  EXPECT_EQ(tree->find("kibitzer")->as_array()->size(), 0u);
}

// Rebuilds a value with every object's members reinserted in sorted order at each depth, leaving
// array elements in place, so a reparsed declaration-ordered rendering can be compared with the
// byte-ordered tree.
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

// Both views of the same configuration must hold the same members and values; only key order
// separates them.
TEST(ConfigJsonValue, HoldsTheMembersOfTheRendering) {
  TournamentConfig config = parse_ok(kEveryTable);
  auto tree = tournament_config_to_json_value(config);
  ASSERT_TRUE(tree.has_value());
  std::string rendered;
  ASSERT_TRUE(tournament_config_to_json(config, rendered).has_value());
  auto reparsed = json::parse(rendered);
  ASSERT_TRUE(reparsed.has_value()) << reparsed.error().to_string();
  // Sorting the reparsed rendering removes the one intended difference, so any other mismatch in
  // value or member shows up here.
  EXPECT_EQ(json::to_compact(*tree), json::to_compact(sorted(*reparsed)));
  // The largest 64-bit value survives as an exact unsigned integer rather than passing through a
  // double.
  EXPECT_EQ(tree->find("seed")->as_u64(), 18446744073709551615u);
  // A negative option stays a signed integer in the tree.
  EXPECT_EQ(tree->find("each")->find("option")->find("Neg")->as_i64(), -5);
}

}  // namespace
}  // namespace vantorelle::config_test
