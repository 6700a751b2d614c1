/*
 * Checks parse_build_spec and build_spec_key on build specification text. A minimal spec gets the
 * documented defaults, and the key depends on the values a spec ends with, not on how its env
 * table is written. Every malformed input is refused, with a message naming the field at fault.
 * Each test asserts the parse succeeded before it hashes the result.
 */
#include "gittest/build_spec.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace vantorelle {
namespace {

TEST(BuildSpec, OnlyCmdAndArtifactGiveTheDefaults) {
  auto spec = parse_build_spec("cmd = \"make\"\nartifact = \"engine\"\n");
  ASSERT_TRUE(spec) << spec.error();
  EXPECT_TRUE(spec->args.empty());
  EXPECT_TRUE(spec->env.empty());
  // With no timeout written, the parser fills in 1800 seconds.
  EXPECT_EQ(spec->timeout_seconds, 1800u);
}

TEST(BuildSpec, KeyIsTheHashOfTheCompactSpec) {
  auto spec = parse_build_spec(
      "cmd = \"make\"\nargs = [\"engine\"]\nartifact = \"engine.exe\"\n[env]\nCC = \"clang\"\n");
  ASSERT_TRUE(spec) << spec.error();
  // The key is fixed here, so any change to the compact form or its hashing breaks this check and
  // renames every cache record file built from it.
  EXPECT_EQ(build_spec_key(*spec), "87383336c688e16c");
}

TEST(BuildSpec, EnvFormsAndEntryOrderGiveTheSameKeyWhileValuesChangeIt) {
  // 0x708 is the hex literal for 1800, the default, so an explicit default gives the same key as
  // the dotted form that omits it. The inline table also lists B before A.
  auto inline_env = parse_build_spec(
      "cmd = \"make\"\nartifact = \"e\"\nenv = { B = \"2\", A = \"1\" }\ntimeout_seconds = "
      "0x708\n");
  auto dotted =
      parse_build_spec("cmd = \"make\"\nartifact = \"e\"\nenv.A = \"1\"\nenv.B = \"2\"\n");
  auto other_value =
      parse_build_spec("cmd = \"make\"\nartifact = \"e\"\nenv.A = \"1\"\nenv.B = \"3\"\n");
  ASSERT_TRUE(inline_env && dotted && other_value);
  EXPECT_EQ(build_spec_key(*inline_env), build_spec_key(*dotted));
  // Changing one env value from "2" to "3" must change the key.
  EXPECT_NE(build_spec_key(*dotted), build_spec_key(*other_value));
}

// One refused input: the case name, the text to parse, and a substring the error must contain.
struct BuildSpecRefusal {
  const char* name;
  const char* text;
  const char* names;  // what the message must mention
  // gtest prints only the case name, so multi-line spec text does not clutter test names or
  // failure output.
  friend void PrintTo(const BuildSpecRefusal& c, std::ostream* os) { *os << c.name; }
};

class BuildSpecRefused : public ::testing::TestWithParam<BuildSpecRefusal> {};

TEST_P(BuildSpecRefused, NamesTheFirstFault) {
  auto spec = parse_build_spec(GetParam().text);
  ASSERT_FALSE(spec);
  // Only a substring is required, so the wording around the named field may change freely.
  EXPECT_NE(spec.error().find(GetParam().names), std::string::npos) << spec.error();
}

// The last two cases differ only in the unknown key, which sorts before or after `cmd`. The fault
// reported follows that order, not line order: "aa" is reported first, while with "jj" the number
// given for cmd is.
INSTANTIATE_TEST_SUITE_P(
    Faults, BuildSpecRefused,
    ::testing::Values(
        BuildSpecRefusal{"empty_file", "", "missing field `cmd`"},
        BuildSpecRefusal{"no_artifact", "cmd = \"make\"\n", "missing field `artifact`"},
        BuildSpecRefusal{"capital_key", "Cmd = \"make\"\nartifact = \"e\"\n",
                         "unknown field `Cmd`"},
        BuildSpecRefusal{"negative_timeout",
                         "cmd = \"m\"\nartifact = \"e\"\ntimeout_seconds = -1\n",
                         "timeout_seconds"},
        BuildSpecRefusal{"args_as_string", "cmd = \"m\"\nargs = \"x\"\nartifact = \"e\"\n", "args"},
        BuildSpecRefusal{"env_number", "cmd = \"m\"\nartifact = \"e\"\nenv.A = 1\n", "env"},
        BuildSpecRefusal{"unknown_before_cmd", "aa = 1\ncmd = 2\nartifact = \"e\"\n",
                         "unknown field `aa`"},
        BuildSpecRefusal{"cmd_before_unknown", "jj = 1\ncmd = 2\nartifact = \"e\"\n", "cmd"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace vantorelle
