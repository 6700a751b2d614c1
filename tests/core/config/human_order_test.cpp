// The seeding order of human players and the default tie-breaks of each format.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/human_player.hpp"
#include "config/tie_break_policy.hpp"

namespace vantorelle {
namespace {

// Builds a player with only id, name, rating and an optional title set, leaving the other fields
// at their defaults.
HumanPlayerConfig player(std::string id, std::string name, uint32_t rating,
                         std::optional<PlayerTitle> title = std::nullopt) {
  return {.id = std::move(id), .name = std::move(name), .rating = rating, .title = title};
}

// stable_sort leaves players the comparator finds equal in input order. The cases list players so
// that the expected order differs from the input, which shows the comparator decides it.
std::vector<std::string> seeded_ids(std::vector<HumanPlayerConfig> players) {
  std::ranges::stable_sort(players, compare_human_players);
  std::vector<std::string> ids;
  for (const auto& p : players) ids.push_back(p.id);
  return ids;
}

TEST(CompareHumanPlayers, RatingThenTitleThenNameThenId) {
  // Rating counts before title: 2600 with no title precedes a 2500 GM.
  EXPECT_EQ(seeded_ids({player("none", "A", 2600), player("gm", "A", 2500, PlayerTitle::Gm)}),
            (std::vector<std::string>{"none", "gm"}));
  // At equal rating, titles rank IM, WGM, FM, WCM, then no title.
  EXPECT_EQ(
      seeded_ids({player("none", "A", 0), player("wcm", "A", 0, PlayerTitle::Wcm),
                  player("fm", "A", 0, PlayerTitle::Fm), player("wgm", "A", 0, PlayerTitle::Wgm),
                  player("im", "A", 0, PlayerTitle::Im)}),
      (std::vector<std::string>{"im", "wgm", "fm", "wcm", "none"}));
  // Lower-cased names: alice before Bob, a prefix before the longer name, É as é after z.
  EXPECT_EQ(seeded_ids({player("1", "Bob", 0), player("2", "alice", 0), player("3", "Émile", 0),
                        player("4", "zed", 0), player("5", "Bobby", 0)}),
            (std::vector<std::string>{"2", "1", "5", "4", "3"}));
  // Names that are equal after lower-casing fall back to the id, so a precedes b although b comes
  // first in the input.
  EXPECT_EQ(seeded_ids({player("b", "Ann", 0), player("a", "ANN", 0)}),
            (std::vector<std::string>{"a", "b"}));
}

// Turns a format's default criteria into their spellings, for comparing with word lists.
std::vector<std::string_view> criteria_of(FormatKind format) {
  std::vector<std::string_view> names;
  for (auto c : default_tie_break_criteria(format).criteria) names.push_back(spelling(c));
  return names;
}

TEST(DefaultTieBreakCriteria, PerFormat) {
  EXPECT_EQ(default_tie_break_criteria(FormatKind::Match).mode, TieBreakMode::Shared);
  // Knockout has no criteria at all and, like Match, shares places.
  EXPECT_TRUE(criteria_of(FormatKind::Knockout).empty());
  EXPECT_EQ(default_tie_break_criteria(FormatKind::Knockout).mode, TieBreakMode::Shared);
  // Double round-robin puts koya after sonneborn-berger, and Swiss puts both Buchholz forms before
  // sonneborn-berger.
  EXPECT_EQ(criteria_of(FormatKind::DoubleRoundRobin),
            (std::vector<std::string_view>{"direct-encounter", "sonneborn-berger", "koya", "wins",
                                           "black-wins", "tournament-pairing-number"}));
  EXPECT_EQ(criteria_of(FormatKind::Swiss),
            (std::vector<std::string_view>{"direct-encounter", "buchholz-cut1", "buchholz",
                                           "sonneborn-berger", "wins", "black-wins",
                                           "tournament-pairing-number"}));
  // These three formats share one ordered list, without koya or Buchholz.
  for (FormatKind f : {FormatKind::Gauntlet, FormatKind::Pyramid, FormatKind::Scheduled}) {
    EXPECT_EQ(default_tie_break_criteria(f).mode, TieBreakMode::Ordered);
    EXPECT_EQ(criteria_of(f),
              (std::vector<std::string_view>{"direct-encounter", "sonneborn-berger", "wins",
                                             "black-wins", "tournament-pairing-number"}));
  }
}

}  // namespace
}  // namespace vantorelle
