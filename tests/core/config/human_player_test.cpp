/*
 * Checks how the `player` array of a specification is read into HumanPlayerConfig values. One
 * table of cases pairs TOML text with either the players expected or the exact error text
 * expected, and `expect_reads` runs them all, using a selector that picks the `player` field out
 * of each parsed TournamentConfig for the comparison.
 */
#include "config/human_player.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "read_cases.hpp"

namespace vantorelle::config_test {
namespace {

using Players = std::vector<HumanPlayerConfig>;

// The key list that an unknown-field message inside a `[[player]]` table is expected to carry, in
// declaration order rather than in the order the keys are written.
constexpr const char* kPlayerKeys =
    "one of `id`, `name`, `rating`, `title`, `federation`, `fide-id`, `birth-date`";

TEST(HumanPlayerConfig, ReadsEveryKeyAndRefusesWhatDoesNotFit) {
  // The fourth case writes every key in reverse order and at the top of its range: rating
  // 4294967295 is the largest 32-bit value and fide-id 18446744073709551615 the largest 64-bit
  // one. Ids are kept as written, spaces included, so " p1 " and "p1" read as two players. Title
  // variants match case, so `gm` is refused, and an unquoted TOML date is a datetime, not the
  // string that `birth-date` takes.
  const ReadCase<Players> cases[] = {
      {"", Players{}},
      {"player = []\n", Players{}},
      {"[[player]]\nid = \"p1\"\nname = \"Ann\"\n", Players{{.id = "p1", .name = "Ann"}}},
      {R"([[player]]
birth-date = "1990-05-17"
fide-id = 18446744073709551615
federation = "U.S."
title = "GM"
rating = 4294967295
name = "Ann"
id = " p1 "

[[player]]
id = "p1"
name = "Bob"
)",
       Players{{.id = " p1 ",
                .name = "Ann",
                .rating = 4294967295u,
                .title = PlayerTitle::Gm,
                .federation = "U.S.",
                .fide_id = 18446744073709551615u,
                .birth_date = "1990-05-17"},
               {.id = "p1", .name = "Bob"}}},
      {"[[player]]\nname = \"Ann\"\n", "missing field `id`"},
      {"[[player]]\nrating = 1\n", "missing field `id`"},
      {"[[player]]\nid = \"a\"\n", "missing field `name`"},
      {"[[player]]\nid = \"a\"\nname = \"A\"\ntitle = \"gm\"\n",
       "unknown variant `gm`, expected one of `GM`, `IM`, `WGM`, `FM`, `WIM`, `CM`, `WFM`, `WCM`"},
      {"[[player]]\nid = \"a\"\nname = \"A\"\ntitle = 1\n", "wanted string or table"},
      {"[[player]]\nid = \"a\"\nname = \"A\"\nrating = -1\n",
       "invalid value: integer `-1`, expected a whole number from 0 to 4294967295"},
      {"[[player]]\nid = \"a\"\nname = \"A\"\nrating = 4294967296\n",
       "invalid value: integer `4294967296`, expected a whole number from 0 to 4294967295"},
      {"[[player]]\nid = \"a\"\nname = \"A\"\nfide-id = -3\n",
       "invalid value: integer `-3`, expected a whole number from 0 to 18446744073709551615"},
      {"[[player]]\nid = \"a\"\nname = \"A\"\nbirth-date = 1990-05-17\n",
       "invalid type: datetime `1990-05-17`, expected a string"},
      {"[[player]]\nid = \"a\"\nname = \"A\"\nstatus = \"active\"\n",
       unknown_field("status", kPlayerKeys)},
      {"player = [5]\n", "invalid type: integer `5`, expected a table"},
      {"[player]\nid = \"a\"\n",
       "invalid type: table, expected an array: write each entry as an `[[player]]` table, with "
       "two brackets; `[player]` is one table"},
      // Positional form: only `rating` has a default.
      {"player = [[\"a\", \"A\"]]\n",
       "invalid length 3, expected a table, or an array of 7 values"},
      {"player = [[\"a\", \"A\", 1, \"IM\", \"NOR\", 7, \"2000-01-01\"]]\n",
       Players{{.id = "a",
                .name = "A",
                .rating = 1,
                .title = PlayerTitle::Im,
                .federation = "NOR",
                .fide_id = 7,
                .birth_date = "2000-01-01"}}},
  };
  // The selector decides which part of each parsed specification is compared with a case's
  // expected players.
  expect_reads<Players>(cases, [](const TournamentConfig& c) { return c.player; });
}

}  // namespace
}  // namespace vantorelle::config_test
