/*
 * Tests how an engine entry of the tournament file is read, in table form and in the 28-value
 * positional array form, and the refusal messages for wrong kinds, out-of-range numbers, unknown
 * keys and unknown protocol spellings. expect_reads parses each TOML text and compares either the
 * value picked by the given accessor or the refusal text, while parse_ok serves where whole
 * configs are needed. Further tests check that engine and kibitzer arrays keep their own order,
 * and how option values print.
 */
#include "config/engine_config.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "read_cases.hpp"

namespace vantorelle::config_test {
namespace {

// Every key of an engine entry, in declaration order, as the unknown-field message lists them.
std::string engine_keys() {
  return one_of(declared_names<EngineConfig>());
}

// Builds the unknown-field message that lists every declared key as the alternatives, matching the
// refusals of misspelt keys below.
std::string unknown_engine_key(const char* key) {
  return unknown_field(key, engine_keys());
}

// The reading's own words, then the user's.
const std::string kOptionMismatch = "data did not match any variant of untagged enum OptionValue";
const std::string kOptionKinds =
    kOptionMismatch + ": an engine option is a boolean, an integer or a string";

TEST(EngineConfig, ReadsEveryKeyAndRefusesWhatDoesNotFit) {
  // An empty each table reads as a default EngineConfig. Options and env come back ordered by name
  // whatever the file order, and args = [] equals the default. When two keys fail, the first in
  // name order is reported: depth's type error wins over zzz, while the unknown aaa wins over
  // depth. Keys match exactly, so book_depth, Name and initstr are unknown. Fractional option
  // values are refused with a hint that quotes the value in plain decimal, -2e-3 as -0.002, and
  // the proto value uci with a trailing space is not trimmed.
  const ReadCase<std::optional<EngineConfig>> cases[] = {
      {"[each]\n", EngineConfig{}},
      {"[each]\ncmd = \"sf\"\n", EngineConfig{.cmd = "sf"}},
      {"[each]\nst = 2\n", EngineConfig{.st = 2.0}},
      {"[each]\nst = 0.5\n", EngineConfig{.st = 0.5}},
      {"[each]\ndepth = 4294967295\n", EngineConfig{.depth = 4294967295u}},
      {"[each]\noption = { Hash = 64, Ponder = false, Threads = -1, Name = \"64\" }\n",
       EngineConfig{.option = {{"Hash", int64_t{64}},
                               {"Name", std::string("64")},
                               {"Ponder", false},
                               {"Threads", int64_t{-1}}}}},
      {"[each]\noption.Min = -9223372036854775808\n", EngineConfig{.option = {{"Min", INT64_MIN}}}},
      {"[each]\nenv = { B = \"2\", A = \"\" }\nargs = []\ninit = [\"x\", \"y\"]\n",
       EngineConfig{.env = {{"A", ""}, {"B", "2"}}, .init = {"x", "y"}}},
      {"[each]\ndepth = \"5\"\nzzz = 1\n",
       "invalid type: string \"5\", expected a whole number from 0 to 4294967295"},
      {"[each]\ndepth = \"5\"\naaa = 1\n", unknown_engine_key("aaa")},
      {"[each]\nbook_depth = 1\n", unknown_engine_key("book_depth")},
      {"[each]\nName = \"x\"\n", unknown_engine_key("Name")},
      {"[each]\ninitstr = [\"x\"]\n", unknown_engine_key("initstr")},
      {"[each]\ndepth = 4294967296\n",
       "invalid value: integer `4294967296`, expected a whole number from 0 to 4294967295"},
      {"[each]\ndepth = -1\n",
       "invalid value: integer `-1`, expected a whole number from 0 to 4294967295"},
      {"[each]\nnodes = -5\n",
       "invalid value: integer `-5`, expected a whole number from 0 to 18446744073709551615"},
      {"[each]\nnodes = 1.5\n",
       "invalid type: floating point `1.5`, expected a whole number from 0 to "
       "18446744073709551615"},
      {"[each]\nst = \"1\"\n", "invalid type: string \"1\", expected a number"},
      {"[each]\ndir = 1\n", "invalid type: integer `1`, expected a path written as a string"},
      {"[each]\nponder = \"yes\"\n", "invalid type: string \"yes\", expected a boolean"},
      {"[each]\nargs = \"-x\"\n", "invalid type: string \"-x\", expected an array"},
      {"[each]\nargs = [1]\n", "invalid type: integer `1`, expected a string"},
      {"[each]\nenv = [\"A=1\"]\n", "invalid type: array, expected a table"},
      {"[each]\nenv = { A = 1 }\n", "invalid type: integer `1`, expected a string"},
      // A date-time is not a map: refused rather than read as a hidden entry.
      {"[each]\nenv = 1979-05-27\n", "invalid type: datetime `1979-05-27`, expected a table"},
      {"[each]\noption = 07:32:00\n", "invalid type: datetime `07:32:00`, expected a table"},
      {"[each]\noption = { Hash = 1.5 }\n", kOptionKinds + "; write \"1.5\", in quotes"},
      {"[each]\noption = { Contempt = -2e-3 }\n", kOptionKinds + "; write \"-0.002\", in quotes"},
      {"[each]\noption = { Hash = [1] }\n", kOptionKinds},
      {"[each]\noption = { Hash = { a = 1 } }\n", kOptionKinds},
      {"[each]\noption = { Hash = 1979-05-27 }\n", kOptionKinds},
      {"[each]\noption = { Hash = 9223372036854775808 }\n",
       kOptionMismatch +
           ": an integer option must fit in 64 bits; write it in quotes, as a string"},
      {"[each]\nproto = \"uci \"\n",
       "unknown variant `uci `, expected one of `uci`, `cecp`, `auto`"},
      {"[each]\nproto = \"off\"\n", "unknown variant `off`, expected one of `uci`, `cecp`, `auto`"},
      {"[each]\nrestart = \"off\"\n", EngineConfig{.restart = RestartMode::Off}},
      {"each = 5\n", "invalid type: integer `5`, expected a table"},
      {"each = 1979-05-27\n", unknown_field("$__toml_private_datetime", engine_keys())},
      // Positional form: only `args`, `env`, `option` and `init` have defaults.
      {"each = []\n", "invalid length 0, expected a table, or an array of 28 values"},
      {"each = [\"n\", \"c\", \"d\"]\n",
       "invalid length 5, expected a table, or an array of 28 values"},
      {"each = [\"n\", \"c\", \"d\", [], {}]\n",
       "invalid length 5, expected a table, or an array of 28 values"},
      {R"(each = ["n", "c", "d", [], {}, "uci", "1+0", 1, 2, 3, true, 4, 5, true])",
       "invalid length 16, expected a table, or an array of 28 values"},
      {R"(each = ["n", "c", "d", [], {}, "uci", "1+0", 1, 2, 3, true, 4, 5, true, {}])",
       "invalid length 16, expected a table, or an array of 28 values"},
  };
  // The accessor picks the each entry. In the positional refusals, the length named counts values
  // up to the first missing required one, with defaulted slots counted as filled. Three values
  // stop at proto, index 5, giving 5. Fourteen or fifteen values run past the defaulted option and
  // init and stop at restart, index 16, giving 16.
  expect_reads<std::optional<EngineConfig>>(cases,
                                            [](const TournamentConfig& c) { return c.each; });
}

TEST(EngineConfig, PositionalFormReadsLikeTheTable) {
  // Designated initializers must follow declaration order, so these values line up with the fields
  // of expected one by one: 1.5 is st, 10 is delay and 20 is bronstein.
  const std::string values =
      R"("n", "c", "d", ["a"], { K = "v" }, "cecp", "40/60", 1.5, 10, 20, true, 12, 1000, false, )"
      R"({ Hash = 64 }, ["i"], "off", 30, 40, "b.bin", 8, true, false, 500, 600, 2, 256, "high")";
  const EngineConfig expected{.name = "n",
                              .cmd = "c",
                              .dir = "d",
                              .args = {"a"},
                              .env = {{"K", "v"}},
                              .proto = Proto::Cecp,
                              .tc = "40/60",
                              .st = 1.5,
                              .delay = 10,
                              .bronstein = 20,
                              .hourglass = true,
                              .depth = 12,
                              .nodes = 1000,
                              .ponder = false,
                              .option = {{"Hash", int64_t{64}}},
                              .init = {"i"},
                              .restart = RestartMode::Off,
                              .timemargin = 30,
                              .overhead = 40,
                              .book = "b.bin",
                              .book_depth = 8,
                              .whitepov = true,
                              .trust = false,
                              .start_timeout = 500,
                              .stall_timeout = 600,
                              .resource_threads = 2,
                              .resource_memory_mb = 256,
                              .priority = ProcessPriority::High};
  // Values past the 28th, here 1 and extra, are ignored rather than refused, so both readings give
  // the same entry.
  EXPECT_EQ(parse_ok("engine = [[" + values + "]]\n").engine.at(0), expected);
  EXPECT_EQ(parse_ok("engine = [[" + values + ", 1, \"extra\"]]\n").engine.at(0), expected);
}

TEST(EngineConfig, EngineAndKibitzerEntriesKeepDocumentOrder) {
  // An engine entry after a kibitzer entry still goes to the engine list, so each list keeps the
  // document order of its own entries.
  auto config = parse_ok(R"(
[[engine]]
cmd = "a"
[[kibitzer]]
cmd = "k"
[[engine]]
cmd = "b"
)");
  ASSERT_EQ(config.engine.size(), 2u);
  EXPECT_EQ(config.engine[0].cmd, "a");
  EXPECT_EQ(config.engine[1].cmd, "b");
  ASSERT_EQ(config.kibitzer.size(), 1u);
  EXPECT_EQ(config.kibitzer[0].cmd, "k");
}

TEST(OptionValue, TextForm) {
  struct Case {
    OptionValue value;
    const char* text;
  };
  // Integers print in decimal, booleans as words and strings as written, with no quotes added and
  // no escaping, so the integer 64 and the string 64 print alike.
  const Case cases[] = {
      {int64_t{64}, "64"},       {int64_t{-1}, "-1"},
      {int64_t{0}, "0"},         {INT64_MIN, "-9223372036854775808"},
      {false, "false"},          {true, "true"},
      {std::string("64"), "64"}, {std::string("a \"b\""), "a \"b\""},
      {std::string(), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(fmt_option_value(c.value), c.text);
}

}  // namespace
}  // namespace vantorelle::config_test
