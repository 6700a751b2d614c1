/*
 * Checks loading a specification from disk: realistic fixture files must load to one hand-built
 * configuration, and each way loading can fail must give a precise error. The fixture class gives
 * every test its own scratch directory, named after the test, and a `write` helper that puts exact
 * bytes into it. Failures are sorted into io errors (missing file, directory, bytes that are not
 * UTF-8) and config errors, whose text carries a source excerpt with the offending key underlined
 * and, for misplaced keys or negative bounds, what to write instead.
 */
#include "config/loader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "read_cases.hpp"

namespace vantorelle::config_test {
namespace {

namespace fs = std::filesystem;

// The fixture directory is fixed at build time through VANTORELLE_TEST_FIXTURES.
const fs::path kFixtures = fs::path(VANTORELLE_TEST_FIXTURES) / "config";

class LoadTournamentConfig : public ::testing::Test {
 protected:
  // Each test gets a directory named after itself, so tests never share files.
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) /
           ("vantorelle-config-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clearing first removes anything an earlier run left behind that would change what a test
    // reads.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes in binary mode so the bytes reach the file exactly as given, invalid UTF-8 included;
  // writing the same name again replaces the file.
  fs::path write(const std::string& name, const std::string& bytes) {
    fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  fs::path dir_;
};

// The configuration that both full_spec fixtures are expected to load as, field by field; every
// table is set, and the defaults are kept only where the fixtures leave them.
TournamentConfig full_spec() {
  TournamentConfig c;
  c.schema_version = 1;
  c.event = "Stockfish vs Fairy-Max";
  c.site = "build farm";
  c.rounds = 50;
  c.concurrency = 2;
  c.seed = 123456789;
  c.wait = 10;
  c.recover = false;
  c.maxmoves = 300;
  c.max_crashes = 3;
  c.tie_breaks =
      TieBreakPolicy{.mode = TieBreakMode::Ordered,
                     .criteria = {TieBreakCriterion::DirectEncounter, TieBreakCriterion::Wins,
                                  TieBreakCriterion::SonnebornBerger}};
  c.resources = ResourcePolicy{.max_threads = 4,
                               .max_memory_mb = 2048,
                               .affinity = AffinityMode::Compact,
                               .priority = ProcessPriority::BelowNormal};
  // The `[each]` entry is kept as its own value, separate from the engine entries.
  c.each = EngineConfig{.tc = "10+0.1",
                        .option = {{"Hash", int64_t{16}}},
                        .timemargin = 100,
                        .start_timeout = 5000,
                        .stall_timeout = 2000};
  c.engine = {
      EngineConfig{.name = "Stockfish",
                   .cmd = "/usr/games/stockfish",
                   .option = {{"Hash", int64_t{64}},
                              {"Skill Level", int64_t{10}},
                              {"Threads", int64_t{1}},
                              {"UCI_ShowWDL", true}},
                   .resource_threads = 1,
                   .resource_memory_mb = 128},
      EngineConfig{.name = "Fairy-Max",
                   .cmd = "/usr/games/fairymax",
                   .dir = "/usr/games",
                   .env = {{"LC_ALL", "C"}},
                   .proto = Proto::Cecp,
                   .restart = RestartMode::On,
                   .priority = ProcessPriority::Idle},
  };
  c.openings = OpeningsConfig{.file = "books/openings.epd",
                              .format = BookFormat::Epd,
                              .order = BookOrder::Random,
                              .plies = 16,
                              .start = 3,
                              .policy = AdvancePolicy::Encounter,
                              .exhaustion = ExhaustionPolicy::Reshuffle};
  c.draw = DrawAdjudication{.movenumber = 40, .movecount = 8, .score = 10};
  c.resign = ResignAdjudication{.movecount = 3, .score = 600, .twosided = true};
  c.tb = TbConfig{.path = {"/usr/share/syzygy/345", "tablebases"}, .pieces = 5};
  c.sprt = SprtConfig{.elo0 = 0.0,
                      .elo1 = 5.0,
                      .alpha = 0.05,
                      .beta = 0.1,
                      .max_games = 4000,
                      .model = EloModel::Normalized};
  c.output = OutputConfig{.dir = "runs/sf-vs-fm",
                          .pgn = "runs/sf-vs-fm/games.pgn",
                          .epd = "runs/sf-vs-fm/games.epd",
                          .jsonl = "runs/sf-vs-fm/mirror.jsonl",
                          .rating_interval = 20,
                          .quiet = true,
                          .pgn_pv = true,
                          .keep_logs = 5};
  return c;
}

// Equality with `full_spec()` compares the whole configuration, so any key the loader drops or
// misreads fails here.
TEST(LoadTournamentConfigFixtures, RealisticSpecificationLoadsAsWritten) {
  auto config = load_tournament_config(kFixtures / "full_spec.toml");
  ASSERT_TRUE(config.has_value()) << config.error().display();
  EXPECT_EQ(*config, full_spec());
}

// A second fixture writing the same content in a different order and spelling must compare equal
// to the same value.
TEST(LoadTournamentConfigFixtures, OrderAndTomlSpellingDoNotMatter) {
  auto config = load_tournament_config(kFixtures / "full_spec_shuffled.toml");
  ASSERT_TRUE(config.has_value()) << config.error().display();
  EXPECT_EQ(*config, full_spec());
}

// The path climbs two levels out of the fixture directory to the bundled examples, checking only
// the fields a reader of the example would look at first.
TEST(LoadTournamentConfigFixtures, BundledExampleLoads) {
  auto config =
      load_tournament_config(fs::path(VANTORELLE_TEST_FIXTURES) / "../../examples/match.toml");
  ASSERT_TRUE(config.has_value()) << config.error().display();
  ASSERT_EQ(config->engine.size(), 2u);
  EXPECT_EQ(config->engine[0].cmd, "/usr/games/stockfish");
  EXPECT_EQ(config->engine[1].cmd, "/usr/games/fairymax");
  EXPECT_EQ(config->engine[1].proto, Proto::Cecp);
  ASSERT_TRUE(config->each.has_value());
  EXPECT_EQ(config->each->tc, "10+0.1");
}

// A file with no keys, whether empty or only comments, equals a default-constructed configuration
// rather than being an error.
TEST_F(LoadTournamentConfig, EmptyAndCommentOnlyFilesGiveTheDefaults) {
  for (const char* text : {"", "# comments only\n\n# nothing else\n"}) {
    auto config = load_tournament_config(write("spec.toml", text));
    ASSERT_TRUE(config.has_value()) << config.error().display();
    EXPECT_EQ(*config, TournamentConfig{});
  }
}

// The displayed text is "io error: " followed by the operating system's text, and the underlying
// error remains reachable through `source()` with the OS text alone.
TEST_F(LoadTournamentConfig, MissingFileIsAnIoErrorWithTheOsText) {
  auto config = load_tournament_config(dir_ / "absent.toml");
  ASSERT_FALSE(config.has_value());
  EXPECT_EQ(config.error().kind(), CoreError::Kind::Io);
  EXPECT_EQ(config.error().display(), "io error: No such file or directory (os error 2)");
  ASSERT_NE(config.error().source(), nullptr);
  EXPECT_EQ(config.error().source()->display(), "No such file or directory (os error 2)");
}

// Opening a directory by path may not fail on its own, so this checks that the loader reports it
// instead of reading nothing and returning defaults.
TEST_F(LoadTournamentConfig, DirectoryIsAnIoErrorNotAnEmptySpecification) {
  auto config = load_tournament_config(dir_);
  ASSERT_FALSE(config.has_value());
  EXPECT_EQ(config.error().display(), "io error: Is a directory (os error 21)");
}

// Each of these byte sequences is rejected as UTF-8, even inside a comment, with the same io error
// of kind InvalidData, and never as a TOML parse error.
TEST_F(LoadTournamentConfig, BytesThatAreNotUtf8AreAnIoError) {
  const char* const cases[] = {
      "event = \"\xff\"\n",
      "# \xc3\n",                   // truncated sequence, in a comment
      "site = \"\xc0\xaf\"\n",      // overlong form of '/'
      "site = \"\xed\xa0\x80\"\n",  // a surrogate
  };
  for (const char* bytes : cases) {
    auto config = load_tournament_config(write("spec.toml", bytes));
    ASSERT_FALSE(config.has_value());
    EXPECT_EQ(config.error().kind(), CoreError::Kind::Io);
    EXPECT_EQ(config.error().display(), "io error: stream did not contain valid UTF-8");
    EXPECT_EQ(config.error().io_error()->kind(), IoError::Kind::InvalidData);
  }
  // Valid text using two-, three- and four-byte sequences still loads.
  EXPECT_TRUE(load_tournament_config(write("spec.toml", "event = \"Ærø ♞ 𝄞\"\n")).has_value());
}

TEST_F(LoadTournamentConfig, UnknownTopLevelKeyIsRenderedAtTheKey) {
  auto config = load_tournament_config(write("spec.toml", "rounds = 2\n\nconcurency = 4\n"));
  ASSERT_FALSE(config.has_value());
  EXPECT_EQ(config.error().kind(), CoreError::Kind::Config);
  EXPECT_EQ(config.error().text(),
            "TOML parse error at line 3, column 1\n"
            "  |\n"
            "3 | concurency = 4\n"
            "  | ^^^^^^^^^^\n"
            "unknown field `concurency`, expected " +
                one_of(declared_names<TournamentConfig>()) + "\n");
}

// A key of the top level below a table header, and a resign bound written as the negative
// evaluation it stands for: each answered with what to write, not with a list of keys or a
// parse failure.
TEST_F(LoadTournamentConfig, MisplacedKeysAndNegativeBoundsSayWhatToWrite) {
  // `maxmoves` below `[output]` is read as a key of that table, so the message explains the header
  // rule instead of listing `[output]`'s keys.
  auto misplaced =
      load_tournament_config(write("misplaced.toml", "[output]\ndir = \"out\"\nmaxmoves = 30\n"));
  ASSERT_FALSE(misplaced.has_value());
  EXPECT_EQ(message_of(misplaced.error().text()),
            "unknown field `maxmoves` in this table: `maxmoves` belongs at the top of the "
            "specification, and a key written below a `[table]` header is read as that table's; "
            "move it above the first table");
  // Each score is copied into a std::string so its length can size the caret underline.
  for (const std::string score : {"-5", "-900"}) {
    auto negative = load_tournament_config(
        write("resign.toml", "[resign]\nmovecount = 3\nscore = " + score + "\n"));
    ASSERT_FALSE(negative.has_value());
    // The value starts at column 9 after the eight characters of "score = "; "-5" gets two carets
    // and "-900" four, and the suggestion drops the leading minus with `substr(1)`.
    EXPECT_EQ(negative.error().text(),
              "value out of range at line 3, column 9\n"
              "  |\n"
              "3 | score = " +
                  score +
                  "\n"
                  "  |         " +
                  std::string(score.size(), '^') +
                  "\n"
                  "`score` is the size of the evaluation, in centipawns, at which a side counts as "
                  "lost: write the magnitude, `score = " +
                  score.substr(1) + "`\n");
  }
}

// A key of a table written at the top level is answered with the tables it belongs in (every one
// that declares it) in place of the top level's keys; in another table, after that table's keys.
TEST(LoadTournamentConfigText, AKeyOfAnotherTableNamesTheTableItBelongsIn) {
  // A key placed at the top level names its table instead of the top-level keys; inside a wrong
  // table, the hint follows that table's own key list, and a key declared by several tables names
  // all of them.
  const struct {
    const char* toml;
    const char* message;
  } cases[] = {
      {"epd-counters = \"operations\"\n",
       "unknown field `epd-counters` at the top of the specification: `epd-counters` belongs in "
       "the `[openings]` table; write it below the `[openings]` header"},
      {"games = 2\n[tb]\nepd-counters = \"operations\"\n",
       "unknown field `epd-counters`, expected `path` or `pieces`; `epd-counters` belongs in the "
       "`[openings]` table; write it below the `[openings]` header"},
      {"movecount = 3\n",
       "unknown field `movecount` at the top of the specification: `movecount` belongs in the "
       "`[draw]` or `[resign]` table; write it below one of those headers"},
      {"[tie-breaks]\ntc = \"1+0\"\n",
       "unknown field `tc`, expected `mode` or `criteria`; `tc` belongs in the `[[kibitzer]]`, "
       "`[[engine]]` or `[each]` table; write it below one of those headers"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.toml);
    auto config = parse_tournament_config(c.toml);
    ASSERT_FALSE(config.has_value());
    EXPECT_EQ(message_of(config.error().text()), c.message);
  }

  // Every key of every table, written at the top level that does not declare it too.
  const std::pair<std::string, std::vector<std::string>> tables[] = {
      {"[tie-breaks]", declared_names<TieBreakPolicy>()},
      {"[resources]", declared_names<ResourcePolicy>()},
      {"[[engine]]", declared_names<EngineConfig>()},
      {"[[player]]", declared_names<HumanPlayerConfig>()},
      {"[openings]", declared_names<OpeningsConfig>()},
      {"[draw]", declared_names<DrawAdjudication>()},
      {"[resign]", declared_names<ResignAdjudication>()},
      {"[tb]", declared_names<TbConfig>()},
      {"[sprt]", declared_names<SprtConfig>()},
      {"[output]", declared_names<OutputConfig>()},
  };
  // Keys that the top level also declares are valid there and can't provoke the message under
  // test.
  const std::vector<std::string> top = declared_names<TournamentConfig>();
  size_t tried = 0;
  for (const auto& [header, keys] : tables) {
    for (const std::string& key : keys) {
      // Skips keys such as ones the top level also declares, where `key = 1` is a known key and
      // fails, if it fails at all, for another reason.
      if (std::ranges::find(top, key) != top.end()) continue;
      SCOPED_TRACE(header + " " + key);
      // The value 1 hardly matters: an unknown key is expected to be refused before its value's
      // type is checked.
      auto config = parse_tournament_config(key + " = 1\n");
      ASSERT_FALSE(config.has_value());
      const std::string message = message_of(config.error().text());
      EXPECT_TRUE(message.starts_with("unknown field `" + key +
                                      "` at the top of the specification: `" + key +
                                      "` belongs in the "))
          << message;
      // The message must name this table's header among the tables the key belongs in.
      EXPECT_NE(message.find("`" + header + "`"), std::string::npos) << message;
      ++tried;
    }
  }
  // Guards against the sweep passing without testing anything, for example if the declared name
  // lists came back empty or the skip matched every key.
  EXPECT_GT(tried, 60u);
}

}  // namespace
}  // namespace vantorelle::config_test
