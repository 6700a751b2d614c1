// Where a reading failure points: the key for unknown and duplicate fields, the value for a wrong
// kind or value, the table or array for what is missing; the path of keys where no position exists.
#include <gtest/gtest.h>

#include "config/loader.hpp"

namespace vantorelle::config_test {
namespace {

TEST(ReadingFailure, IsRenderedAtItsPosition) {
  struct Case {
    const char* toml;
    const char* rendered;
  };
  const Case cases[] = {
      {"[output]\nquiet = \"yes\"\n",
       "TOML parse error at line 2, column 9\n"
       "  |\n"
       "2 | quiet = \"yes\"\n"
       "  |         ^^^^^\n"
       "invalid type: string \"yes\", expected a boolean\n"},
      {"[tb]\npath = [\"/a\", 7]\n",
       "TOML parse error at line 2, column 15\n"
       "  |\n"
       "2 | path = [\"/a\", 7]\n"
       "  |               ^\n"
       "invalid type: integer `7`, expected a path written as a string\n"},
      {"[sprt]\nelo0 = 0.0\n",
       "TOML parse error at line 1, column 1\n"
       "  |\n"
       "1 | [sprt]\n"
       "  | ^^^^^^\n"
       "missing field `elo1`\n"},
      {"draw = [40, 8]\n",
       "TOML parse error at line 1, column 8\n"
       "  |\n"
       "1 | draw = [40, 8]\n"
       "  |        ^^^^^^^\n"
       "invalid length 2, expected a table, or an array of 3 values\n"},
      {"format = { Swiss = {} }\n",
       "TOML parse error at line 1, column 12\n"
       "  |\n"
       "1 | format = { Swiss = {} }\n"
       "  |            ^^^^^\n"
       "unknown variant `Swiss`, expected one of `match`, `round-robin`, `double-round-robin`, "
       "`gauntlet`, `pyramid`, `swiss`, `knockout`, `scheduled`\n"},
      {"[[engine]]\ncmd = \"a\"\n\n[[engine]]\noption.Hash = 1.5\n",
       "TOML parse error at line 5, column 15\n"
       "  |\n"
       "5 | option.Hash = 1.5\n"
       "  |               ^^^\n"
       "data did not match any variant of untagged enum OptionValue: an engine option is a "
       "boolean, an integer or a string; write \"1.5\", in quotes\n"},
      // Tables made only of dotted keys have no position of their own.
      {"sprt.elo0 = 0.0\n", "missing field `elo1`\nin `sprt`\n"},
      {"[[engine]]\ncmd = \"a\"\n[[engine]]\nenv.A.B = \"x\"\n",
       "invalid type: table, expected a string\nin `engine.1.env.A`\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.toml);
    auto config = parse_tournament_config(c.toml);
    ASSERT_FALSE(config.has_value());
    EXPECT_EQ(config.error().text(), c.rendered);
  }
}

}  // namespace
}  // namespace vantorelle::config_test
