/*
 * Checks how the optional [sprt], [draw], [resign] and [tb] tables are read: each case yields
 * either the expected optional value or the last line of the failure. Every table also accepts a
 * positional array. When such an array falls short, the reported length is the first missing
 * position that has no default.
 */
#include <gtest/gtest.h>

#include <optional>

#include "config/adjudication.hpp"
#include "config/sprt_config.hpp"
#include "config/tb_config.hpp"
#include "read_cases.hpp"

namespace vantorelle::config_test {
namespace {

// The SPRT keys in declaration order, which the positional form follows.
constexpr const char* kSprtKeys = "one of `elo0`, `elo1`, `alpha`, `beta`, `max-games`, `model`";

TEST(SprtConfig, ReadsEveryKeyAndRefusesWhatDoesNotFit) {
  // elo0 and elo1 are required, and integers are accepted for them. Positionally, alpha, beta and
  // model have defaults but max-games does not, so [0, 5] and [0, 5, 0.1, 0.2] both stop at
  // position 4, although max-games can be left out of a table. Values past the sixth are ignored.
  const ReadCase<std::optional<SprtConfig>> cases[] = {
      {"", std::nullopt},
      {"[sprt]\nelo0 = 0.0\nelo1 = 5.0\n", SprtConfig{.elo0 = 0.0, .elo1 = 5.0}},
      {"[sprt]\nelo1 = 5\nelo0 = -1\nalpha = 0.1\nbeta = 0.2\nmax-games = 0\nmodel = "
       "\"normalized\"\n",
       SprtConfig{.elo0 = -1.0,
                  .elo1 = 5.0,
                  .alpha = 0.1,
                  .beta = 0.2,
                  .max_games = 0,
                  .model = EloModel::Normalized}},
      // Reading does not compare values: that is validation's job.
      {"sprt = { elo0 = 5.0, elo1 = 0.0 }\n", SprtConfig{.elo0 = 5.0, .elo1 = 0.0}},
      {"[sprt]\nelo0 = 0\nelo1 = 5\nalpha = \"x\"\n", "invalid type: string \"x\", expected a number"},
      {"[sprt]\nalpha = 0.05\n", "missing field `elo0`"},
      {"[sprt]\nelo0 = 0.0\n", "missing field `elo1`"},
      {"[sprt]\nelo0 = 0\nelo1 = 5\nmax-games = -2\n", "invalid value: integer `-2`, expected a whole number from 0 to 18446744073709551615"},
      // `alpha` sorts before `model`, so it is reported although written last.
      {"[sprt]\nmodel = \"bayes\"\nalpha = \"x\"\n", "invalid type: string \"x\", expected a number"},
      {"[sprt]\nmodel = \"bayes\"\n",
       "unknown variant `bayes`, expected `logistic` or `normalized`"},
      {"[sprt]\nAlpha = 0.1\n", unknown_field("Alpha", kSprtKeys)},
      {"sprt = 5\n", "invalid type: integer `5`, expected a table"},
      {"sprt = [0, 5]\n", "invalid length 4, expected a table, or an array of 6 values"},
      {"sprt = [0, 5, 0.1, 0.2]\n", "invalid length 4, expected a table, or an array of 6 values"},
      {"sprt = [0, 5, 0.05, 0.05, 20000]\n", SprtConfig{.elo0 = 0, .elo1 = 5, .max_games = 20000}},
      {"sprt = [0, 5, 0.05, 0.05, 100, \"normalized\", \"ignored\"]\n",
       SprtConfig{.elo0 = 0, .elo1 = 5, .max_games = 100, .model = EloModel::Normalized}},
  };
  // The getter compares only the sprt member, which stays empty when the table is absent.
  expect_reads<std::optional<SprtConfig>>(cases, [](const TournamentConfig& c) { return c.sprt; });
}

TEST(DrawAdjudication, ReadsEveryKeyAndRefusesWhatDoesNotFit) {
  // All three keys are required in either form, and movecount is limited to 32-bit values.
  const ReadCase<std::optional<DrawAdjudication>> cases[] = {
      {"[draw]\nmovenumber = 40\nmovecount = 0\nscore = 10\n",
       DrawAdjudication{.movenumber = 40, .movecount = 0, .score = 10}},
      {"[draw]\nmovenumber = 40\nscore = 10\n", "missing field `movecount`"},
      {"[draw]\nmovenumber = 40\nmovecount = 4294967296\nscore = 10\n",
       "invalid value: integer `4294967296`, expected a whole number from 0 to 4294967295"},
      {"[draw]\nmoves = 1\n",
       "unknown field `moves`, expected one of `movenumber`, `movecount`, `score`"},
      {"draw = true\n", "invalid type: boolean `true`, expected a table"},
      {"draw = [40, 8, 10]\n", DrawAdjudication{.movenumber = 40, .movecount = 8, .score = 10}},
      {"draw = [40, 8]\n", "invalid length 2, expected a table, or an array of 3 values"},
  };
  expect_reads<std::optional<DrawAdjudication>>(cases,
                                                [](const TournamentConfig& c) { return c.draw; });
}

TEST(ResignAdjudication, ReadsEveryKeyAndRefusesWhatDoesNotFit) {
  // twosided is optional and must be a boolean, so the two-value array is accepted, while a single
  // value reports length 1.
  const ReadCase<std::optional<ResignAdjudication>> cases[] = {
      {"[resign]\nmovecount = 3\nscore = 600\n", ResignAdjudication{.movecount = 3, .score = 600}},
      {"[resign]\nmovecount = 3\nscore = 600\ntwosided = true\n",
       ResignAdjudication{.movecount = 3, .score = 600, .twosided = true}},
      {"[resign]\nmovecount = 3\nscore = 600\ntwosided = 1\n",
       "invalid type: integer `1`, expected a boolean"},
      {"[resign]\nscore = 600\n", "missing field `movecount`"},
      {"resign = [3, 600]\n", ResignAdjudication{.movecount = 3, .score = 600}},
      {"resign = [3]\n", "invalid length 1, expected a table, or an array of 3 values"},
  };
  expect_reads<std::optional<ResignAdjudication>>(
      cases, [](const TournamentConfig& c) { return c.resign; });
}

TEST(TbConfig, ReadsEveryKeyAndRefusesWhatDoesNotFit) {
  // path must be an array of path strings, possibly empty, and pieces may be left out of a table.
  // Positionally pieces is required, so a lone path reports length 1.
  const ReadCase<std::optional<TbConfig>> cases[] = {
      {"[tb]\npath = []\n", TbConfig{}},
      {"[tb]\npath = [\"/tb/345\", \"rel/6\"]\npieces = 9\n",
       TbConfig{.path = {"/tb/345", "rel/6"}, .pieces = 9}},
      {"[tb]\npath = \"/tb\"\n", "invalid type: string \"/tb\", expected an array"},
      {"[tb]\npath = [\"/tb\", 5]\n", "invalid type: integer `5`, expected a path written as a string"},
      {"[tb]\npieces = 6\n", "missing field `path`"},
      {"[tb]\npath = []\nPieces = 6\n", "unknown field `Pieces`, expected `path` or `pieces`"},
      {"tb = [[\"/tb\"]]\n", "invalid length 1, expected a table, or an array of 2 values"},
      {"tb = [[\"/tb\"], 5]\n", TbConfig{.path = {"/tb"}, .pieces = 5}},
  };
  expect_reads<std::optional<TbConfig>>(cases, [](const TournamentConfig& c) { return c.tb; });
}

}  // namespace
}  // namespace vantorelle::config_test
