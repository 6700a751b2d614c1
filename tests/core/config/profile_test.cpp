// Engine and kibitzer profiles: display names, the `each` overlay, time controls, the working
// directory inferred from the command, and the resource demand.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "config/engine_profile.hpp"
#include "config/engine_resolution.hpp"
#include "config/engine_resources.hpp"
#include "config/kibitzer.hpp"
#include "config/search_limit_keys.hpp"
#include "config/validation.hpp"
#include "engine/uci_text.hpp"
#include "read_cases.hpp"

namespace vantorelle::config_test {
namespace {

namespace fs = std::filesystem;

// Prepends a scheduled format and a pairings file so that the document passes tournament
// validation with engine entries alone. On failure the error is reported and an empty list is
// returned, so the test goes on and its size check fails instead.
std::vector<EngineProfile> profiles_of(const std::string& toml) {
  auto profiles = validate_engine_tournament(
      parse_ok("format = \"scheduled\"\npairings-file = \"p\"\n" + toml));
  EXPECT_TRUE(profiles.has_value()) << profiles.error().display();
  return profiles.value_or(std::vector<EngineProfile>{});
}

std::vector<std::string> names_of(const std::vector<EngineProfile>& profiles) {
  std::vector<std::string> names;
  for (const auto& p : profiles) names.push_back(p.name);
  return names;
}

// One engine entry per name, each with cmd x and st = 1, so that every entry has a time control
// and only the names differ.
std::string named(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += "[[engine]]\nname = \"" + n + "\"\ncmd = \"x\"\nst = 1\n";
  return out;
}

// A literal sf#2 already holds that suffix, so the next repeat of sf gets #3. Names compare
// case-sensitively, so sf, SF and Sf stay apart.
TEST(DisplayNames, RepeatedNamesAreNumberedInEntryOrder) {
  EXPECT_EQ(names_of(profiles_of(named({"sf", "sf", "sf"}))),
            (std::vector<std::string>{"sf", "sf#2", "sf#3"}));
  EXPECT_EQ(names_of(profiles_of(named({"sf", "sf#2", "sf"}))),
            (std::vector<std::string>{"sf", "sf#2", "sf#3"}));
  EXPECT_EQ(names_of(profiles_of(named({"sf", "SF", "Sf"}))),
            (std::vector<std::string>{"sf", "SF", "Sf"}));
}

// The label becomes the name of the instantiated test, so it must be unique and a valid
// identifier.
struct NumberingCase {
  std::string label;
  std::vector<std::string> given;
  std::vector<std::string> expected;
};

class DisplayNameNumbering : public ::testing::TestWithParam<NumberingCase> {};

TEST_P(DisplayNameNumbering, TakesTheFirstFreeSuffix) {
  EXPECT_EQ(names_of(profiles_of(named(GetParam().given))), GetParam().expected);
}

// Traced for GapLeftByAnEarlierSuffix: sf#3 is kept and the first sf keeps its name. The second sf
// takes #2, the third skips the taken #3 and gets #4, and the fourth gets #5. In
// SuffixedNameRepeated the given sf#2 is already held by the second sf, so it is numbered in turn
// as sf#2#2.
const NumberingCase kNumberingCases[] = {
    {"SuffixNamedAfterItsUse", {"sf", "sf", "sf#3", "sf"}, {"sf", "sf#2", "sf#3", "sf#4"}},
    {"SuffixNamedBeforeTheName", {"sf#2", "sf", "sf"}, {"sf#2", "sf", "sf#3"}},
    {"SuffixedNameRepeated", {"sf", "sf", "sf#2"}, {"sf", "sf#2", "sf#2#2"}},
    {"TwoNamesInterleaved", {"a", "b", "a", "b", "a"}, {"a", "b", "a#2", "b#2", "a#3"}},
    {"GapLeftByAnEarlierSuffix",
     {"sf#3", "sf", "sf", "sf", "sf"},
     {"sf#3", "sf", "sf#2", "sf#4", "sf#5"}},
};

INSTANTIATE_TEST_SUITE_P(All, DisplayNameNumbering, ::testing::ValuesIn(kNumberingCases),
                         [](const auto& param_info) { return param_info.param.label; });

// With no name, the display name is the file stem of cmd, numbered like any other repeat. Only the
// last extension goes (a.b.c gives a.b) and a trailing separator is passed over. A leading dot
// belongs to the name, and a command ending in .. or an empty one is kept whole.
TEST(DisplayNames, ComeFromTheCommandsFileStem) {
  auto profiles = profiles_of(R"(
[[engine]]
cmd = "/a/sf.exe"
st = 1
[[engine]]
cmd = "/b/sf.exe"
st = 1
[[engine]]
cmd = 'C:\a\sf.exe'
st = 1
[[engine]]
cmd = "engines/.hidden"
st = 1
[[engine]]
cmd = "x/a.b.c/"
st = 1
[[engine]]
cmd = "engines/.."
st = 1
[[engine]]
cmd = ""
st = 1
)");
  // On Linux a backslash is part of the file name.
  EXPECT_EQ(names_of(profiles), (std::vector<std::string>{"sf", "sf#2", "C:\\a\\sf", ".hidden",
                                                          "a.b", "engines/..", ""}));
}

// Scalars and lists from `each` apply only where the entry has no key of its own, so the entry's
// args replace the list from `each` rather than join it. The env and option maps merge key by key,
// with the entry's value winning. The name in `each` is not used; both entries are named after
// their commands.
TEST(EachOverlay, FillsWhatTheEntryLeavesOut) {
  auto profiles = profiles_of(R"(
[each]
name = "never used"
tc = "40/60"
ponder = true
args = ["A"]
env = { LANG = "C", TZ = "UTC" }
option = { Hash = 64, Threads = 1 }
[[engine]]
cmd = "x"
depth = 10
ponder = false
args = ["B"]
env = { TZ = "CET" }
option = { threads = 2 }
[[engine]]
cmd = "y"
args = []
)");
  ASSERT_EQ(profiles.size(), 2u);
  const EngineProfile& first = profiles[0];
  EXPECT_EQ(first.name, "x");
  // 40/60 reads as 40 moves in 60 seconds, stored as 60000 ms with no increment.
  EXPECT_EQ(first.tc, TimeControl::sessions({{.moves = 40, .base_ms = 60000, .increment_ms = 0}}));
  EXPECT_EQ(first.search_limits.depth, 10u);
  EXPECT_FALSE(first.ponder);  // a key the entry gives wins, false included
  EXPECT_EQ(first.args, std::vector<std::string>{"B"});
  EXPECT_EQ(first.env, (std::map<std::string, std::string>{{"LANG", "C"}, {"TZ", "CET"}}));
  // Option names compare exactly: the entry's threads does not hide Threads.
  EXPECT_EQ(first.options,
            (std::map<std::string, OptionValue>{
                {"Hash", int64_t{64}}, {"Threads", int64_t{1}}, {"threads", int64_t{2}}}));
  // An empty args list counts as left out, so the second entry takes the list from `each`.
  EXPECT_EQ(profiles[1].args, std::vector<std::string>{"A"});
  EXPECT_TRUE(profiles[1].ponder);
}

// A time control inherited from `each` clashes with the entry's own st just as one written in the
// entry would, and the error names the entry by its display name.
TEST(EachOverlay, EachTimeControlMeetsEntrySt) {
  auto spec = parse_ok(
      "[each]\ntc = \"40/60\"\n[[engine]]\ncmd = \"x\"\nst = 1\n[[engine]]\ncmd = \"y\"\n");
  auto profiles = validate_engine_tournament(spec);
  ASSERT_FALSE(profiles.has_value());
  EXPECT_EQ(profiles.error().display(),
            "config error: engine 'x': `tc` and `st` are mutually exclusive");
}

// st is in seconds, so 0.25 gives 250 ms. "0.5+0.05" is a 500 ms base with a 50 ms increment and
// no move count, and delay adds a simple delay of 100 ms. bronstein selects that kind even at 0
// ms. An entry with only nodes is unlimited and keeps its node limit.
TEST(TimeControls, FromEveryKindOfEntry) {
  auto profiles = profiles_of(R"(
[[engine]]
cmd = "st"
st = 0.0025
[[engine]]
cmd = "quarter"
st = 0.25
[[engine]]
cmd = "inf"
tc = "inf"
depth = 20
hourglass = false
[[engine]]
cmd = "delay"
tc = "0.5+0.05"
delay = 100
hourglass = true
[[engine]]
cmd = "bronstein"
tc = "60"
bronstein = 0
[[engine]]
cmd = "nodes"
nodes = 1000
)");
  ASSERT_EQ(profiles.size(), 6u);
  EXPECT_EQ(profiles[0].tc, TimeControl::per_move(3));  // 2.5 ms rounds away from zero
  EXPECT_EQ(profiles[1].tc, TimeControl::per_move(250));
  EXPECT_TRUE(profiles[2].tc.is_unlimited());
  EXPECT_EQ(profiles[2].search_limits.depth, 20u);
  TimeControl delayed =
      TimeControl::sessions({{.moves = std::nullopt, .base_ms = 500, .increment_ms = 50}});
  delayed.session()->delay_kind = DelayKind::Simple;
  delayed.session()->delay_ms = 100;
  delayed.session()->hourglass = true;
  EXPECT_EQ(profiles[3].tc, delayed);
  ASSERT_NE(profiles[4].tc.session(), nullptr);
  EXPECT_EQ(profiles[4].tc.session()->delay_kind, DelayKind::Bronstein);
  EXPECT_TRUE(profiles[5].tc.is_unlimited());
  EXPECT_EQ(profiles[5].search_limits.nodes, 1000u);
}

// Without a priority key of its own, an entry takes the priority from [resources]. The first entry
// shows the defaults: UCI, a book depth of 10, start and stall timeouts of 10000 ms, and automatic
// restarts. start-timeout is taken as milliseconds, so 1 stays 1.
TEST(Profiles, TakeDefaultsAndTheTournamentPriority) {
  auto profiles = profiles_of(R"(
[resources]
priority = "idle"
[[engine]]
cmd = "x"
st = 1
[[engine]]
cmd = "y"
st = 1
priority = "high"
proto = "cecp"
book = "b.bin"
book-depth = 4
timemargin = 50
start-timeout = 1
)");
  ASSERT_EQ(profiles.size(), 2u);
  EXPECT_EQ(profiles[0].priority, ProcessPriority::Idle);
  EXPECT_EQ(profiles[0].proto, Proto::Uci);
  EXPECT_EQ(profiles[0].book_depth, 10u);
  EXPECT_EQ(profiles[0].start_timeout_ms, 10000u);
  EXPECT_EQ(profiles[0].stall_timeout_ms, 10000u);
  EXPECT_EQ(profiles[0].restart, RestartMode::Auto);
  EXPECT_EQ(profiles[1].priority, ProcessPriority::High);
  EXPECT_EQ(profiles[1].proto, Proto::Cecp);
  EXPECT_EQ(profiles[1].book, fs::path("b.bin"));
  EXPECT_EQ(profiles[1].book_depth, 4u);
  EXPECT_EQ(profiles[1].timemargin_ms, 50u);
  EXPECT_EQ(profiles[1].start_timeout_ms, 1u);
}

// Runs a test body with the current directory set to a fresh temporary directory.
class InTemporaryDirectory : public ::testing::Test {
 protected:
  // The earlier directory is read with an error code so that a failure does not throw, and
  // remove_all clears anything a previous run of the same test left behind. dir_ is made canonical
  // only after it exists, because canonical needs an existing path and the expected paths must
  // match the resolved current directory.
  void SetUp() override {
    std::error_code ec;
    previous_ = fs::current_path(ec);
    // Each test of the fixture may run at the same time as the others, in its own process.
    dir_ = fs::path(::testing::TempDir()) /
           ("vantorelle-infer-dir-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_, ec);
    fs::create_directories(dir_ / "engines");
    dir_ = fs::canonical(dir_);
    fs::current_path(dir_);
  }
  // Leaves the directory before removing it, and ignores any errors.
  void TearDown() override {
    std::error_code ec;
    fs::current_path(previous_, ec);
    fs::remove_all(dir_, ec);
  }
  fs::path previous_;
  fs::path dir_;
};

// Only the directory part has to exist: neither sf.exe nor sf is ever created. A relative command
// is made absolute against the current directory, an absolute one is kept, and dir is the
// command's parent directory.
TEST_F(InTemporaryDirectory, InferEngineDirMakesRelativeCommandsAbsolute) {
  auto inferred = infer_engine_dir("engines/sf.exe");
  ASSERT_TRUE(inferred.has_value());
  EXPECT_EQ(inferred->cmd, (dir_ / "engines/sf.exe").string());
  EXPECT_EQ(inferred->dir, dir_ / "engines");

  auto absolute = infer_engine_dir((dir_ / "engines/sf").string());
  ASSERT_TRUE(absolute.has_value());
  EXPECT_EQ(absolute->cmd, (dir_ / "engines/sf").string());
  EXPECT_EQ(absolute->dir, dir_ / "engines");

  EXPECT_FALSE(infer_engine_dir("sf.exe").has_value());           // no directory part
  EXPECT_FALSE(infer_engine_dir("missing/sf.exe").has_value());   // no such directory
  EXPECT_FALSE(infer_engine_dir("engines\\sf.exe").has_value());  // a backslash separates nothing
  EXPECT_FALSE(infer_engine_dir("/").has_value());
}

// The inferred directory applies only when the entry gives no dir. With dir given, cmd stays
// relative as written, and a command with no directory part keeps its cmd and leaves dir empty.
TEST_F(InTemporaryDirectory, ProfilesTakeTheInferredDirectoryUnlessDirIsGiven) {
  auto profiles = profiles_of(R"(
[[engine]]
cmd = "engines/sf.exe"
st = 1
[[engine]]
cmd = "engines/sf.exe"
dir = "elsewhere"
st = 1
[[engine]]
cmd = "sf.exe"
st = 1
)");
  ASSERT_EQ(profiles.size(), 3u);
  EXPECT_EQ(profiles[0].cmd, (dir_ / "engines/sf.exe").string());
  EXPECT_EQ(profiles[0].dir, dir_ / "engines");
  EXPECT_EQ(profiles[1].cmd, "engines/sf.exe");
  EXPECT_EQ(profiles[1].dir, fs::path("elsewhere"));
  EXPECT_EQ(profiles[2].cmd, "sf.exe");
  EXPECT_EQ(profiles[2].dir, std::nullopt);
}

// A kibitzer without a time control gets 1000 ms per move and takes the priority from [resources];
// its ponder and book keys are dropped and its book depth is 0. A depth limit leaves the second
// kibitzer unlimited even though it also gives tc, while st still gives a time per move.
TEST_F(InTemporaryDirectory, KibitzerDefaults) {
  auto spec = parse_ok(R"(
[resources]
priority = "idle"
[[kibitzer]]
cmd = "engines/sf.exe"
ponder = true
book = "b.bin"
[[kibitzer]]
cmd = "sf"
depth = 20
tc = "40/60"
[[kibitzer]]
cmd = ""
name = "sf"
st = 0.0025
[[kibitzer]]
cmd = ""
)");
  auto kibitzers = resolve_kibitzers(spec);
  ASSERT_TRUE(kibitzers.has_value()) << kibitzers.error().display();
  ASSERT_EQ(kibitzers->size(), 4u);
  const EngineProfile& k = (*kibitzers)[0];
  EXPECT_EQ(k.name, "sf");
  EXPECT_EQ(k.cmd, (dir_ / "engines/sf.exe").string());
  EXPECT_EQ(k.dir, dir_ / "engines");
  EXPECT_EQ(k.tc, TimeControl::per_move(1000));
  EXPECT_EQ(k.start_timeout_ms, 10000u);
  EXPECT_EQ(k.stall_timeout_ms, 10000u);
  EXPECT_EQ(k.proto, Proto::Uci);
  EXPECT_EQ(k.priority, ProcessPriority::Idle);
  EXPECT_FALSE(k.ponder);
  EXPECT_EQ(k.book, std::nullopt);
  EXPECT_EQ(k.book_depth, 0u);
  EXPECT_TRUE((*kibitzers)[1].tc.is_unlimited());
  EXPECT_EQ((*kibitzers)[1].search_limits.depth, 20u);
  // Names are not made unique, and an empty command names the kibitzer by its position.
  EXPECT_EQ((*kibitzers)[2].name, "sf");
  EXPECT_EQ((*kibitzers)[2].tc, TimeControl::per_move(3));
  // The fourth entry is numbered 3, because positions count from zero.
  EXPECT_EQ((*kibitzers)[3].name, "kibitzer3");
}

// Each limit of a search that ends it on its own does so wherever that is asked: an engine without
// `tc` or with `tc = "inf"` is accepted, a kibitzer searches without a time of its own, and the
// limit is told to the engine in place of "infinite".
TEST(Profiles, EveryBoundingLimitBoundsASearchOnItsOwn) {
  // Guards against an empty key list, which would let the loop pass without checking anything.
  ASSERT_FALSE(bounding_limit_keys().empty());
  for (std::string_view key : bounding_limit_keys()) {
    SCOPED_TRACE(key);
    const std::string limit = std::string(key) + " = 3\n";
    for (const std::string tc : {"", "tc = \"inf\"\n"}) {
      const TournamentConfig spec = parse_ok("[[engine]]\ncmd = \"sf\"\n" + tc + limit +
                                             "[[kibitzer]]\ncmd = \"sf\"\n" + limit);
      DisplayNames names;
      const auto played = resolve_engine_profile(spec.engine.at(0), spec, names);
      ASSERT_TRUE(played.has_value()) << played.error().error.display();
      EXPECT_TRUE(played->tc.is_unlimited());
      const auto kibitzers = resolve_kibitzers(spec);
      ASSERT_TRUE(kibitzers.has_value()) << kibitzers.error().display();
      EXPECT_TRUE(kibitzers->at(0).tc.is_unlimited());
      EXPECT_EQ(kibitzers->at(0).search_limits, played->search_limits);
      std::string go;
      // Every key is set to 3, so the line for a move must end with that value.
      format_go_line(go, played->search_limits, GoKind::Move);
      EXPECT_TRUE(go.ends_with(" 3")) << go;
    }
  }
}

// A kibitzer's own time per move gives way only to a limit that its protocol tells it: a CECP
// kibitzer is sent no `nodes`, so that limit alone leaves it the default second.
TEST(Profiles, AKibitzerKeepsItsDefaultTimeUnlessItsProtocolCarriesALimit) {
  const struct {
    const char* keys;
    bool unlimited;
  } cases[] = {
      {"nodes = 1000\n", true},
      {"proto = \"auto\"\nnodes = 1000\n", true},
      {"proto = \"cecp\"\nnodes = 1000\n", false},
      {"proto = \"cecp\"\ndepth = 5\n", true},
      {"proto = \"cecp\"\n", false},
  };
  // With no proto key or with proto auto, nodes is carried and the kibitzer goes unlimited. With
  // cecp only depth is carried, so nodes alone, or no limit at all, keeps 1000 ms per move.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    const auto kibitzers =
        resolve_kibitzers(parse_ok(std::string("[[kibitzer]]\ncmd = \"sf\"\n") + c.keys));
    ASSERT_TRUE(kibitzers.has_value()) << kibitzers.error().display();
    EXPECT_EQ(kibitzers->at(0).tc,
              c.unlimited ? TimeControl::unlimited() : TimeControl::per_move(1000));
  }
}

// The last separator stands only before the last name, and every earlier pair is joined by a comma
// and a space. No names give an empty string, and a single name has no separator.
TEST(QuotedKeyList, JoinsWithTheLastSeparatorBeforeTheLastName) {
  using Names = std::vector<std::string_view>;
  EXPECT_EQ(quoted_key_list(Names{}, " or "), "");
  EXPECT_EQ(quoted_key_list(Names{"depth"}, " or "), "`depth`");
  EXPECT_EQ(quoted_key_list(Names{"depth", "nodes"}, " or "), "`depth` or `nodes`");
  EXPECT_EQ(quoted_key_list(Names{"tc", "st", "depth"}, ", or "), "`tc`, `st`, or `depth`");
}

// An entry played in games and the same entry watching them as a kibitzer are filled by one walk
// of the entry's keys: they differ only in what only players take.
TEST(Profiles, AnEntryPlaysAndWatchesWithTheSameSettings) {
  const std::string entry = R"(cmd = "sf"
args = ["--x"]
env = { A = "1" }
proto = "cecp"
depth = 7
nodes = 900
option = { Hash = 16 }
init = ["i"]
restart = "off"
whitepov = true
start-timeout = 500
stall-timeout = 600
resource-threads = 2
priority = "high"
ponder = true
timemargin = 30
overhead = 40
book = "b.bin"
book-depth = 4
trust = true
)";
  // The same keys go under [[engine]] and [[kibitzer]], so any difference between the results
  // comes from the rules for players only.
  const TournamentConfig spec = parse_ok("[[engine]]\n" + entry + "[[kibitzer]]\n" + entry);
  DisplayNames names;
  const auto played = resolve_engine_profile(spec.engine.at(0), spec, names);
  ASSERT_TRUE(played.has_value()) << played.error().error.display();
  const auto kibitzers = resolve_kibitzers(spec);
  ASSERT_TRUE(kibitzers.has_value()) << kibitzers.error().display();
  EngineProfile watched = kibitzers->at(0);
  EXPECT_EQ(watched.search_limits, (SearchLimits{.depth = 7, .nodes = 900}));
  // What only players take: a kibitzer has no book, ponders not, and is told its time as it is.
  EXPECT_EQ(watched.timemargin_ms, 0u);
  EXPECT_EQ(watched.overhead_ms, 0u);
  EXPECT_EQ(watched.book_depth, 0u);
  EXPECT_EQ(watched.book, std::nullopt);
  EXPECT_FALSE(watched.ponder);
  // trust is also a player-only setting and is cleared for the kibitzer.
  EXPECT_FALSE(watched.trust);
  // Copying the player-only fields from the player's profile leaves every other field to the final
  // equality, so any further difference fails it.
  watched.ponder = played->ponder;
  watched.timemargin_ms = played->timemargin_ms;
  watched.overhead_ms = played->overhead_ms;
  watched.book = played->book;
  watched.book_depth = played->book_depth;
  watched.trust = played->trust;
  EXPECT_EQ(watched, *played);
}

// memory_mb is empty when neither resource-memory-mb nor a readable Hash option gives a size.
struct DemandCase {
  std::string keys;
  uint32_t threads;
  std::optional<uint64_t> memory_mb;
};

// Memory beyond the Hash is what Stockfish was measured to take: 116 MiB with one search thread
// (Hash 1024: 1140 MiB resident), 21 MiB more for each further thread.
TEST(ResourceDemand, FromKeysOrThreadsAndHashOptions) {
  // Demand is Hash + 116 + 21 for each thread after the first: Threads 4 with Hash 256 gives 256 +
  // 116 + 63 = 435. A Threads string is read after trimming whitespace, and a leading plus is
  // allowed. An unreadable, zero or too-large count falls back to 1, and the option name matches
  // in any case. resource-threads and resource-memory-mb take precedence over the options. A Hash
  // of the largest 64-bit value does not wrap, and one past it gives no size.
  const DemandCase cases[] = {
      {"option = { Hash = 1024 }", 1, 1140},
      {"option = { Threads = 4, Hash = 256 }", 4, 435},
      {"resource-threads = 8\noption = { Hash = 64 }", 8, 327},
      {"option = { Threads = \"8\" }", 8, std::nullopt},
      {"option = { Threads = \" 8\\t\" }", 8, std::nullopt},
      {"option = { Threads = \"+8\" }", 8, std::nullopt},
      {"option = { Threads = \"8 threads\" }", 1, std::nullopt},
      {"option = { Threads = \"-8\" }", 1, std::nullopt},
      {"option = { Threads = 0 }", 1, std::nullopt},
      {"option = { Threads = true }", 1, std::nullopt},
      {"option = { THREADS = 3 }", 3, std::nullopt},
      {"option = { Threads = 4294967296 }", 1, std::nullopt},
      {"resource-threads = 8\noption = { Threads = 4 }", 8, std::nullopt},
      {"resource-memory-mb = 100\noption = { Hash = 4096 }", 1, 100},
      {"option = { Hash = \"18446744073709551615\" }", 1, 18446744073709551615u},
      {"option = { Hash = \"18446744073709551616\" }", 1, std::nullopt},
      // "Hash" sorts before "hash" and only the first match counts.
      {"option = { hash = 1, Hash = \"x\" }", 1, std::nullopt},
  };
  for (const DemandCase& c : cases) {
    auto spec = parse_ok("[[engine]]\ncmd = \"x\"\n" + c.keys + "\n");
    auto demand = resolve_engine_resources(spec.engine.at(0));
    ASSERT_TRUE(demand.has_value()) << c.keys;
    EXPECT_EQ(demand->threads, c.threads) << c.keys;
    EXPECT_EQ(demand->memory_mb, c.memory_mb) << c.keys;
  }
}

// Two threads and Hash 16 give 16 + 116 + 21 = 153 MiB on the validated profile.
TEST(ResourceDemand, ReachesTheProfile) {
  auto profiles = profiles_of(named({"a"}) + "option = { Threads = 2, Hash = 16 }\n");
  ASSERT_EQ(profiles.size(), 1u);
  EXPECT_EQ(profiles[0].threads, 2u);
  EXPECT_EQ(profiles[0].memory_mb, 153u);
}

}  // namespace
}  // namespace vantorelle::config_test
