/*
 * Tests how the root of a tournament specification reads into TournamentConfig: the defaults an
 * empty document leaves and every scalar key at the edges of its range. It also checks the exact
 * messages for unknown keys, wrong types, out-of-range values and a single `[engine]`-style table
 * written where an array of tables is wanted. Text goes through parse_ok or
 * parse_tournament_config. The last test hands read_tournament_config a TOML value built in code,
 * to reach a duplicate check that text cannot reach. Expected messages for unknown top-level keys
 * are built from the declared names, so they follow the struct's members.
 */
#include "config/tournament_config.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "read_cases.hpp"

namespace vantorelle::config_test {
namespace {

// Every top-level key, in declaration order, as the unknown-field message lists them.
std::string top_level_keys() {
  // The message lists the keys in declaration order, so a key added to TournamentConfig changes
  // every expected message here without an edit.
  return one_of(declared_names<TournamentConfig>());
}

std::string unknown_top_level(const char* key) {
  return unknown_field(key, top_level_keys());
}

TEST(TournamentConfig, EmptyDocumentHoldsTheDefaults) {
  // A document of only comments and blank lines must read the same as empty text.
  for (const char* text : {"", "# nothing but a comment\n\n   # and another\n"}) {
    SCOPED_TRACE(text);
    TournamentConfig c = parse_ok(text);
    EXPECT_EQ(c.schema_version, std::nullopt);
    EXPECT_EQ(c.mode, TournamentMode::Engine);
    EXPECT_EQ(c.event, std::nullopt);
    EXPECT_EQ(c.site, std::nullopt);
    EXPECT_EQ(c.format, FormatKind::Match);
    EXPECT_EQ(c.pairing_system, SwissPairingSystem::ScoreSwissLegacy);
    EXPECT_EQ(c.dutch_backend, DutchPairingBackend::BbpPairings);
    EXPECT_EQ(c.pairing_engine, std::nullopt);
    EXPECT_EQ(c.initial_color, InitialColor::White);
    EXPECT_EQ(c.rounds, 1u);
    EXPECT_EQ(c.games, 2u);
    EXPECT_TRUE(c.repeat);
    EXPECT_FALSE(c.noswap);
    EXPECT_FALSE(c.reverse);
    EXPECT_EQ(c.seeds, 1u);
    EXPECT_EQ(c.swiss_bye, 1.0);
    EXPECT_EQ(c.tie_breaks, std::nullopt);
    EXPECT_EQ(c.concurrency, 1u);
    EXPECT_EQ(c.resources.max_threads, std::nullopt);
    EXPECT_EQ(c.resources.max_memory_mb, std::nullopt);
    EXPECT_EQ(c.resources.affinity, AffinityMode::Off);
    EXPECT_EQ(c.resources.priority, ProcessPriority::Normal);
    EXPECT_EQ(c.seed, std::nullopt);
    EXPECT_FALSE(c.armageddon);
    EXPECT_EQ(c.variant, VariantKind::Standard);
    EXPECT_EQ(c.startpos, std::nullopt);
    EXPECT_EQ(c.wait, 0u);
    EXPECT_TRUE(c.recover);
    EXPECT_EQ(c.maxmoves, std::nullopt);
    EXPECT_TRUE(c.kibitzer.empty());
    EXPECT_EQ(c.max_crashes, std::nullopt);
    EXPECT_TRUE(c.engine.empty());
    EXPECT_TRUE(c.player.empty());
    EXPECT_EQ(c.each, std::nullopt);
    EXPECT_EQ(c.openings, std::nullopt);
    EXPECT_EQ(c.draw, std::nullopt);
    EXPECT_EQ(c.resign, std::nullopt);
    EXPECT_EQ(c.tb, std::nullopt);
    EXPECT_EQ(c.sprt, std::nullopt);
    EXPECT_EQ(c.pairings_file, std::nullopt);
    EXPECT_EQ(c.output, OutputConfig{});
  }
}

TEST(TournamentConfig, ScalarKeys) {
  // Values sit at the edges the reader allows: `rounds` at 4294967295, the largest 32-bit unsigned
  // value, `concurrency` at the largest 64-bit one, and 0 for `games` and `seed`. The reader takes
  // them all and leaves counts of 0 for validation to refuse. `event = ""` reads as an empty
  // string, distinct from an absent event.
  auto config = parse_ok(R"(
schema-version = 3
mode = "human"
event = ""
site = "Oslo"
format = "swiss"
pairing-system = "fide-dutch-2026"
dutch-backend = "builtin-preview"
pairing-engine = "bin/bbpPairings"
initial-color = "black"
rounds = 4294967295
games = 0
repeat = false
noswap = true
reverse = true
seeds = 3
swiss-bye = 1
concurrency = 18446744073709551615
seed = 0
armageddon = true
variant = "chess960"
startpos = 518
wait = 250
recover = false
maxmoves = 400
maxmoves-count = "engine-plies"
draw-rule = "cutechess"
resign-rule = "fastchess"
score-line = "last-exact"
clock-start = "base-plus-increment"
tb-probe-start = false
tb-probe-clock = "zero"
pgn-crashes = false
max-crashes = 2
pairings-file = "pairings.txt"
)");
  EXPECT_EQ(config.schema_version, 3u);
  EXPECT_EQ(config.mode, TournamentMode::Human);
  EXPECT_EQ(config.event, "");
  EXPECT_EQ(config.site, "Oslo");
  EXPECT_EQ(config.format, FormatKind::Swiss);
  EXPECT_EQ(config.pairing_system, SwissPairingSystem::FideDutch2026);
  EXPECT_EQ(config.dutch_backend, DutchPairingBackend::BuiltinPreview);
  EXPECT_EQ(config.pairing_engine, "bin/bbpPairings");
  EXPECT_EQ(config.initial_color, InitialColor::Black);
  EXPECT_EQ(config.rounds, 4294967295u);
  EXPECT_EQ(config.games, 0u);
  EXPECT_FALSE(config.repeat);
  EXPECT_TRUE(config.noswap);
  EXPECT_TRUE(config.reverse);
  EXPECT_EQ(config.seeds, 3u);
  // The integer written for the float `swiss-bye` reads as 1.0.
  EXPECT_EQ(config.swiss_bye, 1.0);
  EXPECT_EQ(config.concurrency, 18446744073709551615u);
  EXPECT_EQ(config.seed, 0u);
  EXPECT_TRUE(config.armageddon);
  EXPECT_EQ(config.variant, VariantKind::Chess960);
  EXPECT_EQ(config.startpos, 518u);
  EXPECT_EQ(config.wait, 250u);
  EXPECT_FALSE(config.recover);
  EXPECT_EQ(config.maxmoves, 400u);
  EXPECT_EQ(config.maxmoves_count, MaxMovesCount::EnginePlies);
  EXPECT_EQ(config.draw_rule, DrawRule::Cutechess);
  EXPECT_EQ(config.resign_rule, ResignRule::Fastchess);
  EXPECT_EQ(config.score_line, ScoreLine::LastExact);
  EXPECT_EQ(config.clock_start, ClockStart::BasePlusIncrement);
  EXPECT_EQ(config.tb_probe_start, false);
  EXPECT_EQ(config.tb_probe_clock, TbProbeClock::Zero);
  EXPECT_EQ(config.pgn_crashes, false);
  EXPECT_EQ(config.max_crashes, 2u);
  EXPECT_EQ(config.pairings_file, "pairings.txt");
}

TEST(TournamentConfig, RefusesWhatDoesNotFit) {
  // Byte order decides which of two faulty keys is reported: `rounds` sorts before `zzz`, so its
  // -1 is reported, while `abc` sorts before `rounds`, so its unknown name wins. Whole-number keys
  // refuse floats even when they are whole, as with `2.0` and `1e3` (shown as `1000.0`), and `inf`
  // too.
  const ReadCase<int> cases[] = {
      {"Rounds = 2\n", unknown_top_level("Rounds")},
      {"concurency = 2\n", unknown_top_level("concurency")},
      {"event = \"x\"\nrounds_ = 2\n", unknown_top_level("rounds_")},
      // The first key in byte order fails first, wherever it stands in the document.
      {"zzz = 1\nrounds = -1\n",
       "invalid value: integer `-1`, expected a whole number from 0 to 4294967295"},
      {"rounds = -1\nabc = 1\n", unknown_top_level("abc")},
      {"rounds = 4294967296\n",
       "invalid value: integer `4294967296`, expected a whole number from 0 to 4294967295"},
      {"rounds = 2.0\n",
       "invalid type: floating point `2.0`, expected a whole number from 0 to 4294967295"},
      {"swiss-bye = \"1\"\n", "invalid type: string \"1\", expected a number"},
      {"concurrency = -1\n",
       "invalid value: integer `-1`, expected a whole number from 0 to 18446744073709551615"},
      {"seed = -1\n",
       "invalid value: integer `-1`, expected a whole number from 0 to 18446744073709551615"},
      {"seed = 1e3\n",
       "invalid type: floating point `1000.0`, expected a whole number from 0 to "
       "18446744073709551615"},
      {"wait = inf\n",
       "invalid type: floating point `inf`, expected a whole number from 0 to "
       "18446744073709551615"},
      {"repeat = \"no\"\n", "invalid type: string \"no\", expected a boolean"},
      {"event = 5\n", "invalid type: integer `5`, expected a string"},
      {"site = [\"a\"]\n", "invalid type: array, expected a string"},
      {"pairings-file = 1\n", "invalid type: integer `1`, expected a path written as a string"},
      {"maxmoves-count = \"plies\"\n",
       "unknown variant `plies`, expected one of `fullmove-number`, `game-plies`, `engine-plies`, "
       "`cutechess`"},
      {"[engine]\ncmd = \"sf\"\n",
       "invalid type: table, expected an array: write each entry as an `[[engine]]` table, with "
       "two brackets; `[engine]` is one table"},
      {"kibitzer = { cmd = \"sf\" }\n",
       "invalid type: table, expected an array: write each entry as an `[[kibitzer]]` table, with "
       "two brackets; `[kibitzer]` is one table"},
      {"kibitzer = \"sf\"\n", "invalid type: string \"sf\", expected an array"},
      {"[[engine]]\ncmd = \"a\"\n[[engine]]\ndepth = -1\n",
       "invalid value: integer `-1`, expected a whole number from 0 to 4294967295"},
  };
  // Every case here expects a message, so the value the lambda picks out is never compared.
  expect_reads<int>(cases, [](const TournamentConfig&) { return 0; });
}

// A key given twice in text is refused by the TOML reader itself; the error is still of kind
// Config and carries the reader's `duplicate key` wording.
TEST(TournamentConfig, SyntaxErrorsCarryTheTomlReadersMessage) {
  auto config = parse_tournament_config("rounds = 1\nrounds = 2\n");
  ASSERT_FALSE(config.has_value());
  EXPECT_EQ(config.error().kind(), CoreError::Kind::Config);
  EXPECT_NE(config.error().text().find("duplicate key"), std::string::npos)
      << config.error().text();
}

// `[engine]` written for `[[engine]]` more than once, or after `[[engine]]` tables, fails in the
// TOML reader; the answer still says what was written and what to write.
TEST(TournamentConfig, SingleTablesForAnArrayAreAnsweredInTheUsersWords) {
  // Cases cover a single table given twice, a single table after an array of tables, blanks inside
  // the brackets, and all three array keys.
  const struct {
    std::string toml;
    std::string key;
  } cases[] = {
      {"[engine]\ncmd = \"a\"\n[engine]\ncmd = \"b\"\n", "engine"},
      {"[[engine]]\ncmd = \"a\"\n[ engine ]\ncmd = \"b\"\n", "engine"},
      {"[kibitzer]\ncmd = \"k\"\n[kibitzer]\ncmd = \"l\"\n", "kibitzer"},
      {"[player]\nid = \"a\"\n[player]\nid = \"b\"\n", "player"},
  };
  for (const auto& c : cases) {
    auto config = parse_tournament_config(c.toml);
    ASSERT_FALSE(config.has_value()) << c.toml;
    const std::string text = config.error().text();
    // Only the end is checked. The reader's own message comes first, and the advice about two
    // brackets is appended to it, ending in a line feed.
    EXPECT_TRUE(text.ends_with(": write each entry as an `[[" + c.key +
                               "]]` table, with two brackets; `[" + c.key + "]` is one table\n"))
        << text;
  }
  // Another key defined twice gets the reader's message alone.
  auto twice = parse_tournament_config("[output]\n[output]\n");
  // `output` is a plain table, not an array of tables, so no advice about brackets is added.
  ASSERT_FALSE(twice.has_value());
  EXPECT_TRUE(twice.error().text().ends_with("duplicate key `output` in document root\n"))
      << twice.error().text();
}

// TOML text cannot hold a key twice, so the table reader's own check is reached only by a
// document built in code.
TEST(TournamentConfig, DuplicateFieldBehindTheTomlReader) {
  // The spans are where each key would sit in the text "rounds = 2\nrounds = 3". The first
  // `rounds` covers bytes 0 to 6, and the second starts after the 11 bytes of the first line,
  // covering 11 to 17.
  toml::Table root;
  root.entries.push_back({"rounds", toml::Span{0, 6}, toml::Value{toml::Integer{false, 2}, {}}});
  root.entries.push_back({"rounds", toml::Span{11, 17}, toml::Value{toml::Integer{false, 3}, {}}});
  auto config = read_tournament_config(toml::Value{std::move(root), std::nullopt});
  ASSERT_FALSE(config.has_value());
  EXPECT_EQ(config.error().message, "duplicate field `rounds`");
  // The error points at the second entry, the repeat, not the first.
  EXPECT_EQ(config.error().span, (toml::Span{11, 17}));
}

}  // namespace
}  // namespace vantorelle::config_test
