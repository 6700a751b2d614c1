/*
 * Checks how the `tie-breaks` key of a specification reads into an optional TieBreakPolicy, in
 * both its table form and its array form. Each case pairs TOML text with either the policy it must
 * give or the exact message it must be refused with. expect_reads reads every text and compares
 * either the `tie_breaks` member, which the lambda picks out, or the message. Leaving out the key
 * leaves the policy absent, while an empty table or an empty array gives a policy with its default
 * members.
 */
#include "config/tie_break_policy.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "read_cases.hpp"

namespace vantorelle::config_test {
namespace {

using C = TieBreakCriterion;

TEST(TieBreakPolicy, ReadsEveryKeyAndRefusesWhatDoesNotFit) {
  // The array form puts the mode first and the criteria second. A criterion there may also be a
  // table such as `{ buchholz = [] }`, which is read as Buchholz. Criterion names are matched
  // exactly, so `Buchholz` with a capital is refused.
  const ReadCase<std::optional<TieBreakPolicy>> cases[] = {
      {"", std::nullopt},
      {"[tie-breaks]\n", TieBreakPolicy{.mode = TieBreakMode::Ordered}},
      {"[tie-breaks]\nmode = \"shared\"\n", TieBreakPolicy{.mode = TieBreakMode::Shared}},
      // Repeats are kept; validation refuses them.
      {"[tie-breaks]\ncriteria = [\"koya\", \"koya\"]\n",
       TieBreakPolicy{.criteria = {C::Koya, C::Koya}}},
      {"[tie-breaks]\ncriteria = [\"Buchholz\"]\n",
       "unknown variant `Buchholz`, expected one of `direct-encounter`, `buchholz-cut1`, "
       "`buchholz`, `sonneborn-berger`, `wins`, `black-wins`, `koya`, `progressive`, "
       "`tournament-pairing-number`"},
      {"[tie-breaks]\ncriteria = [1]\n", "wanted string or table"},
      {"[tie-breaks]\ncriteria = \"wins\"\n", "invalid type: string \"wins\", expected an array"},
      {"[tie-breaks]\nmode = 1\n", "wanted string or table"},
      // A word that is no mode, and a criterion written where the array form takes the mode,
      // are answered with the modes and the criteria the user can write.
      {"[tie-breaks]\nmode = \"first\"\n",
       "unknown tie-break mode `first`, expected `shared` or `ordered`; the criteria are written "
       "as `tie-breaks = { criteria = [...] }`, each one of `direct-encounter`, `buchholz-cut1`, "
       "`buchholz`, `sonneborn-berger`, `wins`, `black-wins`, `koya`, `progressive`, "
       "`tournament-pairing-number`"},
      {"tie-breaks = [\"bucholz\"]\n",
       "unknown tie-break mode `bucholz`, expected `shared` or `ordered`; the criteria are "
       "written as `tie-breaks = { criteria = [...] }`, each one of `direct-encounter`, "
       "`buchholz-cut1`, `buchholz`, `sonneborn-berger`, `wins`, `black-wins`, `koya`, "
       "`progressive`, `tournament-pairing-number`"},
      {"[tie-breaks]\norder = []\n",
       "unknown field `order`, expected `mode` or `criteria`; `order` belongs in the `[openings]` "
       "table; write it below the `[openings]` header"},
      {"tie-breaks = 1\n", "invalid type: integer `1`, expected a table"},
      {"tie-breaks = []\n", TieBreakPolicy{}},
      {"tie-breaks = [\"shared\", [\"wins\", { buchholz = [] }]]\n",
       TieBreakPolicy{.mode = TieBreakMode::Shared, .criteria = {C::Wins, C::Buchholz}}},
  };
  expect_reads<std::optional<TieBreakPolicy>>(
      cases, [](const TournamentConfig& c) { return c.tie_breaks; });
}

}  // namespace
}  // namespace vantorelle::config_test
