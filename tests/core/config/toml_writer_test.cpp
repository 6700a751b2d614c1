// config.toml: its exact text, and that every written specification reads back, through our loader
// and through Python's tomllib, to the same values.
#include "config/toml_writer.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "config/loader.hpp"
#include "config/record_fields.hpp"
#include "read_cases.hpp"
#include "util/json.hpp"
#include "util/toml.hpp"

namespace vantorelle::config_test {
namespace {

namespace fs = std::filesystem;

// Returns the written text, or the empty string when writing fails, and records the failure with
// the error's display text. The streamed message is evaluated only on failure, so error() is never
// reached while a value is held.
std::string to_toml(const TournamentConfig& config) {
  auto text = tournament_config_to_toml(config);
  EXPECT_TRUE(text.has_value()) << text.error().display();
  return text.value_or("");
}

// Lists the example match.toml, reached two directories above the fixtures, and every `.toml` file
// directly inside the fixtures' `config` directory; subdirectories are not searched. Sorting keeps
// the parameterised tests and the tomllib run in the same order each time.
std::vector<fs::path> fixture_specifications() {
  std::vector<fs::path> files{fs::path(VANTORELLE_TEST_FIXTURES) / ".." / ".." / "examples" /
                              "match.toml"};
  for (const auto& entry : fs::directory_iterator(fs::path(VANTORELLE_TEST_FIXTURES) / "config")) {
    if (entry.path().extension() == ".toml") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// NaN never equals itself; put one agreed value in its place so that models compare.
void replace_nan(double& x) {
  if (std::isnan(x)) x = -12345.25;
}

void replace_nans(EngineConfig& e) {
  if (e.st) replace_nan(*e.st);
}

// Works on a copy, so the models handed to EXPECT_EQ stay as read. It reaches `swiss-bye`, the
// `st` of every engine, kibitzer and `each` entry, and the four SPRT numbers when an `[sprt]`
// table is present.
TournamentConfig nans_replaced(TournamentConfig c) {
  replace_nan(c.swiss_bye);
  for (auto& e : c.engine) replace_nans(e);
  for (auto& e : c.kibitzer) replace_nans(e);
  if (c.each) replace_nans(*c.each);
  if (c.sprt) {
    for (double* x : {&c.sprt->elo0, &c.sprt->elo1, &c.sprt->alpha, &c.sprt->beta}) {
      replace_nan(*x);
    }
  }
  return c;
}

// The walkers and the reader see the same keys in the same order, and no two keys share a member.
template <typename Record>
void expect_every_key_listed() {
  const Record record{};
  const auto* base = reinterpret_cast<const char*>(&record);
  std::vector<std::string_view> walked;
  std::set<std::ptrdiff_t> offsets;
  for_each_member<Record>([&](std::string_view key, auto member) {
    walked.push_back(key);
    offsets.insert(reinterpret_cast<const char*>(&(record.*member)) - base);
  });
  std::vector<std::string_view> read;
  for (const auto& row : descriptor_of<Record>().fields) read.push_back(row.key);
  EXPECT_EQ(walked, read) << descriptor_of<Record>().type_name;
  // Two keys bound to the same member give one offset, so the set comes out smaller than the key
  // list. For example, keys `a` and `b` both at offset 8 leave the set {8}, of size 1, against 2
  // keys.
  EXPECT_EQ(offsets.size(), walked.size()) << descriptor_of<Record>().type_name;
}

TEST(RecordFields, ListAMemberForEveryKey) {
  expect_every_key_listed<TournamentConfig>();
  expect_every_key_listed<EngineConfig>();
  expect_every_key_listed<HumanPlayerConfig>();
  expect_every_key_listed<ResourcePolicy>();
  expect_every_key_listed<OpeningsConfig>();
  expect_every_key_listed<DrawAdjudication>();
  expect_every_key_listed<ResignAdjudication>();
  expect_every_key_listed<TbConfig>();
  expect_every_key_listed<SprtConfig>();
  expect_every_key_listed<OutputConfig>();
  expect_every_key_listed<TieBreakPolicy>();
}

// An empty document writes every root key that holds a value and leaves out optional ones that
// hold none, such as `event` and `seed`. `[resources]` and `[output]` are written as tables even
// with only their defaults, and `swiss-bye` keeps its decimal point at a whole value.
TEST(ConfigToml, AllDefaults) {
  EXPECT_EQ(to_toml(parse_ok("")), R"(mode = "engine"
format = "match"
pairing-system = "score-swiss-legacy"
dutch-backend = "bbp-pairings"
initial-color = "white"
rounds = 1
games = 2
repeat = true
noswap = false
reverse = false
seeds = 1
swiss-bye = 1.0
concurrency = 1
armageddon = false
variant = "standard"
wait = 0
recover = true
kibitzer = []
engine = []
player = []

[resources]
affinity = "off"
priority = "normal"

[output]
quiet = false
debug = false
pgn-pv = false
)");
}

TEST(ConfigToml, TablesFollowTheRootInDeclarationOrder) {
  // The input lists tables, and keys within them, out of order. The written text must follow
  // declaration order and fill in defaults such as the SPRT `alpha`, `beta` and `model`. It must
  // also sort `option` and `env` keys (`b`, `a` become `a`, `b`) and write whole numbers held in
  // float members as floats, as in `st = 60.0`.
  std::string text = to_toml(parse_ok(R"(
[output]
pgn = "g.pgn"
[sprt]
elo0 = 0
elo1 = 5
[[engine]]
tc = "10+0.1"
cmd = "/usr/games/stockfish"
name = "sf"
[engine.option]
b = 2
a = "x y"
[[engine]]
name = "fm"
env = { Z = "1", A = "2" }
[tie-breaks]
[each]
st = 60
[draw]
movenumber = 1
movecount = 2
score = 3
)"));
  const std::string expected_tail = R"(kibitzer = []
player = []

[tie-breaks]
mode = "ordered"
criteria = []

[resources]
affinity = "off"
priority = "normal"

[[engine]]
name = "sf"
cmd = "/usr/games/stockfish"
args = []
tc = "10+0.1"
init = []

[engine.env]

[engine.option]
a = "x y"
b = 2

[[engine]]
name = "fm"
args = []
init = []

[engine.env]
A = "2"
Z = "1"

[engine.option]

[each]
args = []
st = 60.0
init = []

[each.env]

[each.option]

[draw]
movenumber = 1
movecount = 2
score = 3

[sprt]
elo0 = 0.0
elo1 = 5.0
alpha = 0.05
beta = 0.05
model = "logistic"

[output]
pgn = "g.pgn"
quiet = false
debug = false
pgn-pv = false
)";
  // Only the tail is compared exactly; the root keys before it are those of the defaults test. A
  // non-empty `engine` array leaves the root and is written as `[[engine]]` tables after
  // `[resources]`, so the root goes straight from `recover` to `kibitzer`, which the check below
  // confirms.
  ASSERT_GE(text.size(), expected_tail.size());
  EXPECT_EQ(text.substr(text.size() - expected_tail.size()), expected_tail);
  EXPECT_NE(text.find("recover = true\nkibitzer = []\n"), std::string::npos);
}

TEST(ConfigToml, ValuesInTheirWrittenForms) {
  TournamentConfig c;
  c.seed = 18446744073709551615u;
  c.swiss_bye = 0.5;
  // This value holds both an apostrophe and a backslash. A single-quoted literal cannot hold the
  // apostrophe, so the expected form is a triple-quoted literal, which leaves the backslash
  // unescaped.
  c.event = "it's C:\\x";
  c.site = "C:\\engines";
  c.engine.push_back(EngineConfig{.cmd = "say \"hi\"",
                                  .st = std::nan(""),
                                  .option = {{"Skill Level", int64_t{-3}}, {"Ponder", "true"}}});
  std::string text = to_toml(c);
  for (const char* line :
       {"seed = 18446744073709551615\n", "swiss-bye = 0.5\n", "event = '''it's C:\\x'''\n",
        "site = 'C:\\engines'\n", "cmd = 'say \"hi\"'\n", "st = nan\n", "\"Skill Level\" = -3\n",
        "Ponder = \"true\"\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
}

TEST(ConfigToml, PathThatIsNotUtf8IsRefused) {
  TournamentConfig c;
  c.output.dir = fs::path(std::string("out\xff"));
  auto text = tournament_config_to_toml(c);
  ASSERT_FALSE(text.has_value());
  EXPECT_EQ(text.error().display(), "io error: path contains invalid UTF-8 characters");
}

class RoundTrip : public ::testing::TestWithParam<fs::path> {};

// Reads a fixture, writes it, reads the text back and writes again. The reread model must equal
// the first once NaNs are aligned, and the second text must equal the first byte for byte, so
// writing is stable after one pass.
TEST_P(RoundTrip, WriteLoadWriteKeepsBytesAndModel) {
  auto original = load_tournament_config(GetParam());
  ASSERT_TRUE(original.has_value()) << original.error().display();
  std::string first = to_toml(*original);
  auto reread = parse_tournament_config(first);
  ASSERT_TRUE(reread.has_value()) << reread.error().display() << "\n" << first;
  EXPECT_EQ(nans_replaced(*reread), nans_replaced(*original));
  EXPECT_EQ(to_toml(*reread), first);
}

std::string fixture_name(const ::testing::TestParamInfo<fs::path>& param) {
  return param.param.stem().string();
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RoundTrip, ::testing::ValuesIn(fixture_specifications()),
                         fixture_name);

// The round trip compares through nans_replaced and ==, which hide which NaN was read and the sign
// of a zero. So this fixture's non-finite and extreme floats are checked directly: a NaN, a value
// with its sign bit set, both infinities and the smallest subnormal double, 5e-324.
TEST(RoundTrip, AwkwardValuesKeepTheirNonFiniteFloats) {
  auto original =
      load_tournament_config(fs::path(VANTORELLE_TEST_FIXTURES) / "config" / "awkward_values.toml");
  ASSERT_TRUE(original.has_value()) << original.error().display();
  auto reread = parse_tournament_config(to_toml(*original));
  ASSERT_TRUE(reread.has_value());
  EXPECT_TRUE(std::isnan(*reread->kibitzer.at(0).st));
  EXPECT_TRUE(std::signbit(*reread->kibitzer.at(1).st));
  EXPECT_EQ(*reread->engine.at(0).st, INFINITY);
  EXPECT_EQ(reread->sprt->alpha, -INFINITY);
  EXPECT_EQ(*reread->engine.at(1).st, 5e-324);
}

// Python's view of a TOML document as JSON: tables as objects, floats as the hexadecimal bits of
// the double (NaN of any sign as "nan"), so that no value is rounded on the way.
constexpr const char* kTomllibDump = R"(import json, struct, sys, tomllib

def canon(v):
    if isinstance(v, dict):
        return {k: canon(x) for k, x in v.items()}
    if isinstance(v, list):
        return [canon(x) for x in v]
    if isinstance(v, float):
        return "float:nan" if v != v else "float:" + struct.pack(">d", v).hex()
    return v

for name in sys.argv[1:]:
    with open(name, "rb") as f:
        doc = canon(tomllib.load(f))
    sys.stdout.buffer.write(json.dumps(doc, sort_keys=True, ensure_ascii=False).encode() + b"\n")
)";

// Tags a double with its exact bit pattern, matching the script's `struct.pack(">d", v).hex()`:
// the big-endian bytes in hex equal the 64-bit pattern as 16 hex digits. For 1.0 both give
// float:3ff0000000000000, and every NaN gives float:nan.
std::string float_tag(double x) {
  if (std::isnan(x)) return "float:nan";
  return fmt::format("float:{:016x}", std::bit_cast<uint64_t>(x));
}

json::Value canonical(const toml::Value& value) {
  if (const auto* b = std::get_if<bool>(&value.data)) return json::Value::boolean(*b);
  if (const auto* i = std::get_if<toml::Integer>(&value.data)) {
    if (!i->negative) return json::Value::unsigned_integer(i->magnitude);
    // Building the negative from magnitude − 1 keeps the negation in range. Magnitude 2^63 gives
    // −(2^63 − 1) − 1, the smallest int64, where negating 2^63 directly would overflow. Magnitude
    // 3 gives −2 − 1 = −3.
    return json::Value::integer(-static_cast<int64_t>(i->magnitude - 1) - 1);
  }
  if (const auto* x = std::get_if<double>(&value.data)) return json::Value::string(float_tag(*x));
  if (const auto* s = std::get_if<std::string>(&value.data)) return json::Value::string(*s);
  if (const auto* a = value.as_array()) {
    json::Elements items;
    for (const auto& item : a->items) items.push_back(canonical(item));
    return json::Value::array(std::move(items));
  }
  json::Value object = json::Value::object();
  for (const auto& entry : value.as_table()->entries) {
    object.insert_sorted(entry.key, canonical(entry.value));
  }
  return object;
}

// Returns everything the command wrote to standard output, read in 4096-byte chunks until end of
// file. A nonzero exit status fails the test. If the pipe cannot be opened the output is empty,
// which the caller reports as too few lines.
std::string run_command(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buf[4096];
  size_t n = 0;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  EXPECT_EQ(pclose(pipe), 0) << command;
  return out;
}

// Writes each fixture's generated text to a scratch directory and runs the script once over all
// the files with python3. It expects one JSON line per file, in the order the files were passed,
// equal as compact JSON to the canonical form of our own parse of the same text.
TEST(ConfigToml, TomllibReadsEveryWrittenFileAsWeDo) {
  fs::path dir = fs::path(::testing::TempDir()) / "vantorelle-tomllib";
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "dump.py") << kTomllibDump;
  std::vector<std::string> texts;
  std::string command = "python3 " + (dir / "dump.py").string();
  for (const fs::path& spec : fixture_specifications()) {
    auto config = load_tournament_config(spec);
    ASSERT_TRUE(config.has_value()) << spec;
    texts.push_back(to_toml(*config));
    fs::path written = dir / (spec.stem().string() + ".toml");
    std::ofstream(written, std::ios::binary) << texts.back();
    command += " " + written.string();
  }
  std::string output = run_command(command);
  size_t begin = 0;
  for (const std::string& text : texts) {
    size_t end = output.find('\n', begin);
    ASSERT_NE(end, std::string::npos) << "tomllib read fewer files than written";
    auto theirs = json::parse(std::string_view(output).substr(begin, end - begin));
    ASSERT_TRUE(theirs.has_value()) << theirs.error().to_string();
    auto ours = toml::parse(text);
    ASSERT_TRUE(ours.has_value());
    EXPECT_EQ(json::to_compact(*theirs), json::to_compact(canonical(*ours))) << text;
    begin = end + 1;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vantorelle::config_test
