/*
 * Checks how the optional `[openings]` table is read into OpeningsConfig, through one table of
 * cases pairing TOML text with either the expected value (or its absence) or the exact error text.
 * A shared helper parses each case and compares the `openings` field of the result.
 */
#include "config/openings_config.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "read_cases.hpp"

namespace vantorelle::config_test {
namespace {

// The keys an unknown-field message in `[openings]` is expected to list, in declaration order.
constexpr const char* kOpeningsKeys =
    "one of `file`, `format`, `order`, `plies`, `start`, `policy`, `exhaustion`, `genfens`, "
    "`epd-counters`";

using MaybeOpenings = std::optional<OpeningsConfig>;

TEST(OpeningsConfig, ReadsEveryKeyAndRefusesWhatDoesNotFit) {
  // Absence and an empty table differ: no `[openings]` gives nullopt, while an empty table gives a
  // value with every default. The third case writes every key in reverse order, with zero for
  // `plies` and `start`. `plies` is limited to 32 bits and `start` to 64, variants match case, so
  // `Random` is refused, and a misspelled key such as `Genfens` is refused with the full key list.
  // The positional form lists values in declaration order from `file` through `genfens`, and it
  // can't carry `epd-counters`.
  const ReadCase<MaybeOpenings> cases[] = {
      {"", std::nullopt},
      // An empty table is a value, with the defaults stored.
      {"[openings]\n", OpeningsConfig{}},
      {R"([openings]
genfens = "100 book x"
exhaustion = "stop"
policy = "round"
start = 0
plies = 0
order = "random"
format = "polyglot"
file = "books/book.bin"
)",
       OpeningsConfig{.file = "books/book.bin",
                      .format = BookFormat::Polyglot,
                      .order = BookOrder::Random,
                      .plies = 0,
                      .start = 0,
                      .policy = AdvancePolicy::Round,
                      .exhaustion = ExhaustionPolicy::Stop,
                      .genfens = "100 book x"}},
      {"[openings]\nplies = -1\n",
       "invalid value: integer `-1`, expected a whole number from 0 to 4294967295"},
      {"[openings]\nplies = 4294967296\n",
       "invalid value: integer `4294967296`, expected a whole number from 0 to 4294967295"},
      {"[openings]\nstart = -1\n",
       "invalid value: integer `-1`, expected a whole number from 0 to 18446744073709551615"},
      {"[openings]\ngenfens = 100\n", "invalid type: integer `100`, expected a string"},
      {"[openings]\nfile = [\"a\"]\n", "invalid type: array, expected a path written as a string"},
      {"[openings]\norder = \"Random\"\n",
       "unknown variant `Random`, expected `sequential` or `random`"},
      {"[openings]\nformat = \"fen\"\n",
       "unknown variant `fen`, expected one of `epd`, `pgn`, `polyglot`"},
      {"[openings]\nGenfens = \"8\"\n", unknown_field("Genfens", kOpeningsKeys)},
      {"[openings]\nepd-counters = \"operations\"\n",
       OpeningsConfig{.epd_counters = EpdCounters::Operations}},
      {"[openings]\nepd-counters = \"hmvc\"\n",
       "unknown variant `hmvc`, expected `fields` or `operations`"},
      {"openings = 3\n", "invalid type: integer `3`, expected a table"},
      // Positional form: `order` to `exhaustion` have defaults, `genfens` does not; it reads
      // eight values, `epd-counters` being given in the table form only.
      {"openings = []\n", "invalid length 0, expected a table, or an array of 8 values"},
      {"openings = [\"a.epd\"]\n", "invalid length 1, expected a table, or an array of 8 values"},
      {"openings = [\"a.epd\", \"epd\", \"random\"]\n",
       "invalid length 7, expected a table, or an array of 8 values"},
      {R"(openings = ["a.pgn", "pgn", "random", 8, 3, "encounter", "reshuffle", "16", 0])",
       OpeningsConfig{.file = "a.pgn",
                      .format = BookFormat::Pgn,
                      .order = BookOrder::Random,
                      .plies = 8,
                      .start = 3,
                      .policy = AdvancePolicy::Encounter,
                      .exhaustion = ExhaustionPolicy::Reshuffle,
                      .genfens = "16"}},
  };
  // The selector makes each case compare the `openings` field of the parsed specification.
  expect_reads<MaybeOpenings>(cases, [](const TournamentConfig& c) { return c.openings; });
}

}  // namespace
}  // namespace vantorelle::config_test
