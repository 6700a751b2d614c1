/*
 * Checks how the `[output]` table is read. Each case pairs a TOML document with either the
 * OutputConfig expected in the parsed specification or the last line of the expected failure, and
 * expect_reads runs every case through parse_tournament_config. The cases cover the absent, empty,
 * inline and positional forms, the ranges of the unsigned counters, type errors, and which of
 * several faults is reported first.
 */
#include "config/output_config.hpp"

#include <gtest/gtest.h>

#include "read_cases.hpp"

namespace vantorelle::config_test {
namespace {

// The keys in declaration order, as the unknown-field message lists them; the positional form
// takes its values in this same order.
constexpr const char* kOutputKeys =
    "one of `dir`, `pgn`, `epd`, `jsonl`, `live-pgn`, `rating-interval`, `outcome-interval`, "
    "`quiet`, `debug`, `pgn-pv`, `keep-logs`";

TEST(OutputConfig, ReadsEveryKeyAndRefusesWhatDoesNotFit) {
  // The full document writes its keys in reverse declaration order and still fills every field;
  // outcome-interval takes the largest 32-bit value, while 4294967296 fails. In the positional
  // form the reported length is the first missing position that has no default. Seven values lack
  // positions 7 to 9, which are filled from defaults, and then lack position 10, so both the
  // seven- and eight-value arrays report 10. Values past the eleventh are ignored, and a bad value
  // at position 6 is reported even though position 10 is also missing.
  const ReadCase<OutputConfig> cases[] = {
      {"", OutputConfig{}},
      {"[output]\n", OutputConfig{}},
      {"output = {}\n", OutputConfig{}},
      {"[output]\ndir = \"\"\n", OutputConfig{.dir = ""}},
      {R"([output]
keep-logs = 0
pgn-pv = true
debug = true
quiet = true
outcome-interval = 4294967295
rating-interval = 0
live-pgn = "live.pgn"
jsonl = "mirror.jsonl"
epd = "games.epd"
pgn = "games.pgn"
dir = "runs/a b"
)",
       OutputConfig{.dir = "runs/a b",
                    .pgn = "games.pgn",
                    .epd = "games.epd",
                    .jsonl = "mirror.jsonl",
                    .live_pgn = "live.pgn",
                    .rating_interval = 0,
                    .outcome_interval = 4294967295u,
                    .quiet = true,
                    .debug = true,
                    .pgn_pv = true,
                    .keep_logs = 0}},
      {"[output]\nrating-interval = -1\n", "invalid value: integer `-1`, expected a whole number from 0 to 4294967295"},
      {"[output]\nrating-interval = 4294967296\n",
       "invalid value: integer `4294967296`, expected a whole number from 0 to 4294967295"},
      {"[output]\nrating-interval = 1.5\n", "invalid type: floating point `1.5`, expected a whole number from 0 to 4294967295"},
      {"[output]\nkeep-logs = -1\n", "invalid value: integer `-1`, expected a whole number from 0 to 18446744073709551615"},
      {"[output]\nquiet = \"yes\"\n", "invalid type: string \"yes\", expected a boolean"},
      {"[output]\npgn = true\n", "invalid type: boolean `true`, expected a path written as a string"},
      {"[output]\nDir = \"x\"\n", unknown_field("Dir", kOutputKeys)},
      // The first key in byte order fails first, whatever the order in the document.
      {"[output]\nzzz = 1\ndir = 5\n", "invalid type: integer `5`, expected a path written as a string"},
      {"[output]\ndir = 5\naaa = 1\n", unknown_field("aaa", kOutputKeys)},
      {"output = \"out\"\n", "invalid type: string \"out\", expected a table"},
      {"output = 1979-05-27\n", unknown_field("$__toml_private_datetime", kOutputKeys)},
      // Positional form: positions 7 to 9 have defaults, 0 to 6 and 10 do not.
      {"output = []\n", "invalid length 0, expected a table, or an array of 11 values"},
      {"output = [\"d\", \"p\", \"e\"]\n",
       "invalid length 3, expected a table, or an array of 11 values"},
      {"output = [\"d\", \"p\", \"e\", \"j\", \"l\", 1, 2]\n",
       "invalid length 10, expected a table, or an array of 11 values"},
      {"output = [\"d\", \"p\", \"e\", \"j\", \"l\", 1, 2, true]\n",
       "invalid length 10, expected a table, or an array of 11 values"},
      {"output = [\"d\", \"p\", \"e\", \"j\", \"l\", 1, 2, true, false, true, 3, \"ignored\"]\n",
       OutputConfig{.dir = "d",
                    .pgn = "p",
                    .epd = "e",
                    .jsonl = "j",
                    .live_pgn = "l",
                    .rating_interval = 1,
                    .outcome_interval = 2,
                    .quiet = true,
                    .debug = false,
                    .pgn_pv = true,
                    .keep_logs = 3}},
      {"output = [\"d\", \"p\", \"e\", \"j\", \"l\", 1, -2, true]\n",
       "invalid value: integer `-2`, expected a whole number from 0 to 4294967295"},
  };
  // The getter picks the `output` member, so each expected value is compared with that part of the
  // parsed specification alone.
  expect_reads<OutputConfig>(cases, [](const TournamentConfig& c) { return c.output; });
}

}  // namespace
}  // namespace vantorelle::config_test
