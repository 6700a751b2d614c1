/*
 * Reads SPSA spec files from TOML text and checks the SpsaSpec that results. parse_spsa_spec fills
 * absent gains with defaults and takes a parameter as a table, an inline table or a positional
 * array. A refused file yields an error whose message names the first fault, and
 * toml::render_error can draw that error under the offending value. check_spsa_spec then judges
 * values that parse but mean nothing, returning its message as a string. Option names are held to
 * what a UCI setoption line can carry.
 */
#include "spsa/spsa_spec.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace vantorelle {
namespace {

// The three required counts, so that cases can add one field at a time.
constexpr const char* kHead = "iterations = 200\ngames_per_iteration = 16\nseed = 42\n";
// The table is left without an integer key, so a test can append "integer = true" and have it land
// inside this parameter.
constexpr const char* kHash = "[[parameter]]\nname = 'Hash'\ninitial = 64\nmin = 16\nmax = 256\n";

// A file that unexpectedly parses fails the test and yields an empty message.
std::string failure_message(const std::string& text) {
  auto spec = parse_spsa_spec(text);
  EXPECT_FALSE(spec.has_value()) << text;
  return spec ? std::string() : spec.error().message;
}

// Of the gains only c is given; a, alpha, gamma and stability take 0.08, 0.602, 0.101 and 10. A
// parameter with no integer key is not integer.
TEST(SpsaSpecReading, WorkedExampleTakesDefaultsForAbsentGains) {
  auto spec = parse_spsa_spec(std::string(kHead) + "c = 0.05\n" + kHash + "integer = true\n" +
                              "[[parameter]]\nname = 'Contempt'\ninitial = 0.0\n"
                              "min = -50.0\nmax = 50.0\n");
  ASSERT_TRUE(spec) << spec.error().message;
  EXPECT_EQ(spec->iterations, 200u);
  EXPECT_EQ(spec->games_per_iteration, 16u);
  EXPECT_EQ(spec->seed, 42u);
  EXPECT_EQ(spec->a, 0.08);
  EXPECT_EQ(spec->c, 0.05);
  EXPECT_EQ(spec->alpha, 0.602);
  EXPECT_EQ(spec->gamma, 0.101);
  EXPECT_EQ(spec->stability, 10.0);
  ASSERT_EQ(spec->parameter.size(), 2u);
  EXPECT_EQ(spec->parameter[0].name, "Hash");
  EXPECT_EQ(spec->parameter[0].initial, 64.0);
  EXPECT_TRUE(spec->parameter[0].integer);
  EXPECT_EQ(spec->parameter[1].min, -50.0);
  EXPECT_FALSE(spec->parameter[1].integer);
}

// The array holds name, initial, min, max and an optional integer flag that defaults to false.
// Anything past the fifth element is not read.
TEST(SpsaSpecReading, EveryArrayFormOfAParameter) {
  struct Case {
    const char* label;
    const char* parameter;
    bool integer;
  };
  for (const Case& c :
       {Case{"four elements", "['N', 1, 1, 8]", false},
        Case{"with the flag", "['N', 1, 1, 8, true]", true},
        Case{"a sixth element is ignored", "['N', 1, 1, 8, true, 'x']", true},
        Case{"inline table", "{name = 'N', initial = 1, min = 1, max = 8}", false}}) {
    auto spec = parse_spsa_spec(std::string(kHead) + "parameter = [" + c.parameter + "]\n");
    ASSERT_TRUE(spec) << c.label << ": " << spec.error().message;
    ASSERT_EQ(spec->parameter.size(), 1u) << c.label;
    EXPECT_EQ(spec->parameter[0].name, "N") << c.label;
    EXPECT_EQ(spec->parameter[0].initial, 1.0) << c.label;
    EXPECT_EQ(spec->parameter[0].max, 8.0) << c.label;
    EXPECT_EQ(spec->parameter[0].integer, c.integer) << c.label;
  }
}

// Parsing accepts the full u64 seed and an empty parameter list; refusing a spec with no
// parameters is left to check_spsa_spec.
TEST(SpsaSpecReading, LargestSeedAndEmptyParameterListAreTaken) {
  auto spec = parse_spsa_spec(
      "iterations = 1\ngames_per_iteration = 2\nseed = 18446744073709551615\nparameter = []\n");
  ASSERT_TRUE(spec) << spec.error().message;
  EXPECT_EQ(spec->seed, 18446744073709551615u);
  EXPECT_TRUE(spec->parameter.empty());
}

// Errors on keys that are present come before missing-field errors, and keys are taken in byte
// order. That is why alpha is blamed before zeta, and why Zeta is blamed before alpha, since
// uppercase Z sorts below a. Kebab-case spellings are simply unknown keys.
TEST(SpsaSpecReading, RefusedFilesNameTheirFirstFault) {
  struct Case {
    const char* label;
    std::string text;
    const char* message;
  };
  const std::string head = kHead;
  // Counts are u32 and the seed is u64, so negatives and 4294967296 are refused, and so is a float
  // even when it is whole, like 10.0.
  const Case cases[] = {
      {"empty file", "", "missing field `iterations`"},
      {"no parameter key", head, "missing field `parameter`"},
      {"unknown key lists the keys", head + "Alpha = 1\n" + kHash,
       "unknown field `Alpha`, expected one of `iterations`, `games_per_iteration`, `seed`, `a`, "
       "`c`, `alpha`, `gamma`, `stability`, `parameter`"},
      {"kebab-case key", "games-per-iteration = 2\n",
       "unknown field `games-per-iteration`, "
       "expected one of `iterations`, `games_per_iteration`, `seed`, `a`, `c`, `alpha`, `gamma`, "
       "`stability`, `parameter`"},
      {"unknown parameter key", head + kHash + "step = 1\n",
       "unknown field `step`, expected one of `name`, `initial`, `min`, `max`, `integer`"},
      {"negative iterations", "iterations = -1\n", "invalid value: integer `-1`, expected a whole number from 0 to 4294967295"},
      {"iterations beyond u32", "iterations = 4294967296\n",
       "invalid value: integer `4294967296`, expected a whole number from 0 to 4294967295"},
      {"float iterations", "iterations = 10.0\n",
       "invalid type: floating point `10.0`, expected a whole number from 0 to 4294967295"},
      {"negative seed", "seed = -1\n", "invalid value: integer `-1`, expected a whole number from 0 to 18446744073709551615"},
      {"string gain", head + "a = '1'\n" + kHash, "invalid type: string \"1\", expected a number"},
      {"integer flag as number", head + kHash + "integer = 1\n",
       "invalid type: integer `1`, expected a boolean"},
      {"single parameter table", head + "[parameter]\nname = 'x'\n",
       "invalid type: table, expected an array"},
      {"number as parameter", head + "parameter = [5]\n",
       "invalid type: integer `5`, expected a table"},
      {"short array", head + "parameter = [['N', 1, 1]]\n",
       "invalid length 3, expected a table, or an array of 5 values"},
      {"first of two bad keys in byte order", "zeta = 1\nalpha = 'x'\n",
       "invalid type: string \"x\", expected a number"},
      {"upper case sorts first", "alpha = 'x'\nZeta = 1\n",
       "unknown field `Zeta`, expected one of `iterations`, `games_per_iteration`, `seed`, `a`, "
       "`c`, `alpha`, `gamma`, `stability`, `parameter`"},
      {"duplicate key", "seed = 1\nseed = 2\n", "duplicate key `seed` in document root"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure_message(c.text), c.message) << c.label;
  }
}

TEST(SpsaSpecReading, NamesThatWouldSplitTheSetoptionLineAreRefused) {
  const std::string expected =
      "expected an option name without control characters or the word `value`";
  for (const char* name : {"\"Hash\\nisready\"", "\"Hash\\r\"", "\"Hash\\u0000\"", "'Hash value 5'",
                           "\"Hash\\tvalue\"", "'Hash value'", "'value Hash'", "'value'",
                           "\"Hash\\u001b[31m\"", "\"Hash\\u007f\"", "\"Hash\\u009b\""}) {
    const std::string message =
        failure_message(std::string(kHead) + "parameter = [[" + name + ", 1, 0, 2]]\n");
    // Only the message's start and end are compared, not how the refused string is quoted.
    EXPECT_TRUE(message.starts_with("invalid value: string ")) << name << ": " << message;
    EXPECT_TRUE(message.ends_with(expected)) << name << ": " << message;
  }
  for (const char* name :
       {"'Skill Level'", "'Hash '", "'Values'", "'PawnValue'", "'Value'", "'Mob\u00e9lit\u00e9'"}) {
    EXPECT_TRUE(parse_spsa_spec(std::string(kHead) + "parameter = [[" + name + ", 1, 0, 2]]\n"))
        << name;
  }
}

TEST(SpsaSpecReading, RenderedFailurePointsAtTheValue) {
  const std::string text = "iterations = 10\ngames_per_iteration = 2.5\n";
  auto spec = parse_spsa_spec(text);
  ASSERT_FALSE(spec);
  // Columns count from 1: the value starts after the 22 characters of "games_per_iteration = ", at
  // column 23, and the carets span its three characters.
  EXPECT_EQ(toml::render_error(text, spec.error()),
            "TOML parse error at line 2, column 23\n"
            "  |\n"
            "2 | games_per_iteration = 2.5\n"
            "  |                       ^^^\n"
            "invalid type: floating point `2.5`, expected a whole number from 0 to 4294967295\n");
}

TEST(SpsaSpecChecks, EachMeaninglessValueHasItsMessage) {
  auto base = [] {
    SpsaSpec spec;
    spec.iterations = 3;
    spec.games_per_iteration = 2;
    spec.parameter = {{"Hash", 64, 16, 256, true}, {"Contempt", 0, -50, 50, false}};
    return spec;
  };
  struct Case {
    const char* label;
    void (*change)(SpsaSpec&);
    const char* message;  // nullptr: accepted
  };
  const char* gains = "SPSA gains must be finite and positive (c must be below 0.5)";
  const char* names = "SPSA parameter names must be non-empty and unique";
  // Each case changes one field of an otherwise valid spec, so a message belongs to that field. A
  // c of exactly 0.5 fails, and a stability of -0.0 passes. A name of only spaces, including
  // U+3000, counts as blank. Names are compared exactly as written, so "Hash " differs from
  // "Hash".
  const Case cases[] = {
      {"valid", [](SpsaSpec&) {}, nullptr},
      {"no iterations", [](SpsaSpec& s) { s.iterations = 0; }, "SPSA iterations must be positive"},
      {"odd games", [](SpsaSpec& s) { s.games_per_iteration = 3; },
       "SPSA games-per-iteration must be a positive even number"},
      {"no games", [](SpsaSpec& s) { s.games_per_iteration = 0; },
       "SPSA games-per-iteration must be a positive even number"},
      {"no parameter", [](SpsaSpec& s) { s.parameter.clear(); },
       "SPSA needs at least one [[parameter]]"},
      {"c of one half", [](SpsaSpec& s) { s.c = 0.5; }, gains},
      {"a of zero", [](SpsaSpec& s) { s.a = 0; }, gains},
      {"infinite gamma", [](SpsaSpec& s) { s.gamma = INFINITY; }, gains},
      {"stability zero", [](SpsaSpec& s) { s.stability = -0.0; }, nullptr},
      {"blank name", [](SpsaSpec& s) { s.parameter[1].name = " \u3000"; }, names},
      {"repeated name", [](SpsaSpec& s) { s.parameter[1].name = "Hash"; }, names},
      {"name with trailing space", [](SpsaSpec& s) { s.parameter[1].name = "Hash "; }, nullptr},
      {"min equals max", [](SpsaSpec& s) { s.parameter[1].min = s.parameter[1].max = 50; },
       "SPSA parameter 'Contempt' needs finite min <= initial <= max bounds"},
      {"initial outside", [](SpsaSpec& s) { s.parameter[0].initial = 300; },
       "SPSA parameter 'Hash' needs finite min <= initial <= max bounds"},
      {"span beyond a double",
       [](SpsaSpec& s) {
         // -1e308 to 1e308 spans 2e308, past the largest double of about 1.8e308, so max - min
         // overflows to infinity.
         s.parameter[1].min = -1e308;
         s.parameter[1].max = 1e308;
       },
       "SPSA parameter 'Contempt' needs bounds whose span max - min is finite"},
      {"widest finite span",
       [](SpsaSpec& s) {
         // ±8e307 spans 1.6e308, which is still finite.
         s.parameter[1].min = -8e307;
         s.parameter[1].max = 8e307;
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SpsaSpec spec = base();
    c.change(spec);
    auto checked = check_spsa_spec(spec);
    if (c.message == nullptr) {
      EXPECT_TRUE(checked) << c.label << ": " << checked.error();
    } else {
      // An unexpected acceptance is compared as "accepted", so the failure says so.
      EXPECT_EQ(checked ? std::string("accepted") : checked.error(), c.message) << c.label;
    }
  }
}

}  // namespace
}  // namespace vantorelle
