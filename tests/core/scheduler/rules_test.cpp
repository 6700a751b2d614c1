// The Dutch pairing rules: colour preferences, who may meet, colour allocation and its cost, the
// score-group distance, the candidate order and the quality order.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "dutch_builders.hpp"
#include "scheduler/dutch_rules.hpp"

namespace vantorelle {
namespace {

using testing::bye;
using testing::colours;
using testing::game;
using testing::player;
using testing::round_of;

constexpr auto W = Color::White;
constexpr auto B = Color::Black;
using S = PreferenceStrength;

TEST(ColourPreference, FromPlayedColours) {
  struct Case {
    std::string_view history;
    ColourPreference expected;
  };
  const Case cases[] = {
      {"", {S::None, std::nullopt, 0}},
      {"W", {S::Strong, B, 1}},
      {"B", {S::Strong, W, -1}},
      {"WB", {S::Mild, W, 0}},
      {"BW", {S::Mild, B, 0}},
      {"WW", {S::Absolute, B, 2}},
      {"WBB", {S::Absolute, W, -1}},
      // The difference rule comes before the repeated colour for White ...
      {"BBBBWW", {S::Absolute, W, -2}},
      // ... and the repeated colour before the difference rule for Black.
      {"WWWWBB", {S::Absolute, W, 2}},
      // Byes and forfeits leave the played colours alone.
      {"W-B", {S::Mild, W, 0}},
      {"WfW", {S::Absolute, B, 2}},
      {"f-", {S::None, std::nullopt, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(colour_preference(colours(c.history)), c.expected) << c.history;
  }
}

TEST(DutchPairAllowed, MeetingsAndAbsolutePreferences) {
  // 1 met 2 over the board (only 1's history says so); 3 and 4 drew a forfeit.
  auto input = round_of({player(1, 2, {game("engine-2", 2, W)}), player(2, 0),
                         player(3, 0, {game("engine-4", 0, std::nullopt)}),
                         player(4, 2, {game("engine-3", 2, std::nullopt)})});
  DutchRoundRules rules(input);
  EXPECT_FALSE(rules.dutch_pair_allowed(0, 1));
  EXPECT_TRUE(rules.dutch_pair_allowed(1, 0));
  EXPECT_TRUE(rules.dutch_pair_allowed(2, 3));
}

TEST(DutchPairAllowed, SameAbsoluteColourOnlyForTopscorersInTheLastRound) {
  struct Case {
    uint32_t round;
    int32_t best_score;
    bool allowed;
  };
  // Both need White absolutely. In round 5 of 5 a topscorer has more than 4 half-points.
  const Case cases[] = {{3, 6, false}, {5, 4, false}, {5, 5, true}};
  for (const auto& c : cases) {
    auto input =
        round_of({player(1, c.best_score, colours("BB")), player(2, 0, colours("BB"))}, c.round);
    DutchRoundRules rules(input);
    EXPECT_EQ(rules.dutch_pair_allowed(0, 1), c.allowed) << c.round << " " << c.best_score;
  }
}

TEST(EvaluatePairColours, ColourLimitsOutsideAndInsideTopscorerPairs) {
  // Player 1 given White: after BWW a third White in a row, after WWBW a difference of +3.
  for (std::string_view history : {"BWW", "WWBW"}) {
    auto input = round_of({player(1, 8, colours(history)), player(2, 0)}, 4, 5);
    DutchRoundRules rules(input);
    EXPECT_FALSE(rules.evaluate_pair_colours(0, 1, W)) << history;
    EXPECT_TRUE(rules.evaluate_pair_colours(0, 1, B)) << history;
    EXPECT_EQ(rules.choose_pair_colours(0, 1)->first_colour, B) << history;
  }
  // In the last round player 1 (8 > 4 half-points) is a topscorer: allowed, and counted.
  auto input = round_of({player(1, 8, colours("WWBW")), player(2, 0, colours("WB"))}, 5, 5);
  DutchRoundRules rules(input);
  auto q = rules.evaluate_pair_colours(0, 1, W);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->topscorer_colour_excess, 1u);
  EXPECT_EQ(q->topscorer_colour_repeats, 0u);
  auto repeat = round_of({player(1, 8, colours("BWW")), player(2, 0)}, 5, 5);
  EXPECT_EQ(DutchRoundRules(repeat).evaluate_pair_colours(0, 1, W)->topscorer_colour_repeats, 1u);
}

TEST(EvaluatePairColours, PreferencesAndFloats) {
  // 1: strong for Black (W, then a forfeit win), floated down last round and up the one before.
  // 2: mild for White (WB), floated up last round.
  auto input = round_of(
      {player(1, 4,
              {game("a", 2, W, DutchFloat::Up), game("b", 2, std::nullopt, DutchFloat::Down)}),
       player(2, 1, {game("c", 0, W, DutchFloat::None), game("d", 1, B, DutchFloat::Up)})});
  DutchRoundRules rules(input);
  auto q = rules.evaluate_pair_colours(0, 1, W);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->score_differences, std::vector<uint32_t>{3});
  // 1 (strong Black) gets White, 2 (mild White) gets Black.
  EXPECT_EQ(q->unmet_preferences, 2u);
  EXPECT_EQ(q->unmet_strong_preferences, 1u);
  // 1 floats down again; 2 floats up again.
  EXPECT_EQ(q->repeated_downfloats, 1u);
  EXPECT_EQ(q->repeated_downfloat_differences, std::vector<uint32_t>{3});
  EXPECT_EQ(q->repeated_upfloats, 1u);
  EXPECT_EQ(q->repeated_upfloat_differences, std::vector<uint32_t>{3});
  EXPECT_EQ(q->downfloats_two_back, 0u);
  EXPECT_EQ(q->upfloats_two_back, 0u);
  EXPECT_TRUE(q->placements.empty());
}

TEST(EvaluatePairColours, FloatTwoRoundsBackAndAfterABye) {
  // A pairing-allocated bye counts as a downfloat; the entry before it floated down as well.
  auto input = round_of(
      {player(1, 6,
              {game("a", 2, W, DutchFloat::Down), bye(DutchEntryKind::PairingAllocatedBye, 2)}),
       player(2, 2, {game("b", 2, B, DutchFloat::None), game("c", 0, W, DutchFloat::Up)}),
       player(3, 6, {game("e", 2, B, DutchFloat::None)})});
  DutchRoundRules rules(input);
  auto q = rules.evaluate_pair_colours(0, 1, W);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->repeated_downfloats, 1u);
  EXPECT_EQ(q->downfloats_two_back, 1u);
  EXPECT_EQ(q->downfloat_two_back_differences, std::vector<uint32_t>{4});
  EXPECT_EQ(q->repeated_upfloats, 1u);
  EXPECT_EQ(q->upfloats_two_back, 0u);
  // Equal scores float neither way.
  auto level = rules.evaluate_pair_colours(0, 2, B);
  ASSERT_TRUE(level);
  EXPECT_EQ(level->repeated_downfloats + level->repeated_upfloats, 0u);
}

TEST(ChoosePairColours, CostThenHistoriesThenInitialColour) {
  struct Case {
    std::string_view name;
    std::vector<DutchPlayer> players;
    InitialColor initial;
    std::optional<Color> first_colour;
  };
  const Case cases[] = {
      {"cheaper allocation", {player(1, 0, colours("B")), player(2, 0)}, InitialColor::Black, W},
      {"histories differ two games back",
       {player(1, 0, colours("WBWB")), player(2, 0, colours("BWWB"))},
       InitialColor::Black,
       W},
      {"same histories, odd higher-ranked tpn", {player(1), player(2)}, InitialColor::White, W},
      {"same histories, initial black", {player(1), player(2)}, InitialColor::Black, B},
      {"even higher-ranked tpn", {player(3), player(2)}, InitialColor::White, W},
      {"higher score ranks higher", {player(1), player(3, 1)}, InitialColor::White, B},
      {"no allocation allowed",
       {player(1, 0, colours("WW")), player(2, 0, colours("WW"))},
       InitialColor::White,
       std::nullopt},
  };
  for (const auto& c : cases) {
    auto input = round_of(c.players, 3, 5, c.initial);
    auto chosen = DutchRoundRules(input).choose_pair_colours(0, 1);
    EXPECT_EQ(chosen ? std::optional(chosen->first_colour) : std::nullopt, c.first_colour)
        << c.name;
  }
}

TEST(S1S2Distance, WithinTheScoreGroup) {
  // Six players on 2 half-points (positions 0 to 5 by tpn) and one on 0.
  std::vector<DutchPlayer> players;
  for (uint32_t tpn : {6, 2, 4, 1, 5, 3}) players.push_back(player(tpn, 2));
  players.push_back(player(7, 0));
  auto input = round_of(players);
  DutchRoundRules rules(input);
  std::vector<size_t> list = {0, 1, 2, 3, 4, 5, 6};
  auto index_of_tpn = [&](uint32_t tpn) {
    for (size_t i = 0; i < players.size(); ++i) {
      if (players[i].tpn == tpn) return i;
    }
    return size_t{0};
  };
  struct Case {
    uint32_t from, to, distance;
  };
  const Case cases[] = {{1, 4, 0}, {1, 5, 1}, {1, 6, 2}, {1, 3, 7}, {1, 2, 8}, {2, 5, 0},
                        {3, 4, 2}, {4, 1, 0}, {5, 2, 0}, {6, 3, 0}, {1, 7, 0}};
  for (const auto& c : cases) {
    auto d = rules.s1_s2_distance(index_of_tpn(c.from), index_of_tpn(c.to), list);
    EXPECT_EQ(d, (S1S2Distance{c.distance, c.to})) << c.from << "->" << c.to;
  }
  // Only the players of the list form the group: without tpn 6, 1's natural opponent is 3.
  std::vector<size_t> smaller = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(rules.s1_s2_distance(index_of_tpn(1), index_of_tpn(3), smaller).distance, 0u);
}

TEST(CompareDutchCandidates, ScoreGapThenDistanceThenTpn) {
  // Player 1 (4 half-points) with 2, 3 (4), 4 (3), 5 (5) and 6 (0).
  auto input = round_of(
      {player(1, 4), player(2, 4), player(3, 4), player(4, 3), player(5, 5), player(6, 0)});
  DutchRoundRules rules(input);
  std::vector<size_t> list = {4, 0, 1, 2, 3, 5};
  // Group {1, 2, 3}: h = 1, so 1's natural opponent is 2, then 3.
  EXPECT_EQ(rules.candidates_in_order(0, list), (std::vector<size_t>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(rules.compare_dutch_candidates(0, list, 1, 2));
  EXPECT_TRUE(rules.compare_dutch_candidates(0, list, 3, 4));  // same gap: lower tpn
  EXPECT_FALSE(rules.compare_dutch_candidates(0, list, 5, 3));
}

TEST(DutchPairingQuality, FieldOrderAndListOrder) {
  DutchPairingQuality diff_2{.score_differences = {2}};
  DutchPairingQuality diff_1_1{.score_differences = {1, 1}};
  DutchPairingQuality diff_2_0{.score_differences = {2, 0}};
  EXPECT_LT(diff_1_1, diff_2);
  EXPECT_LT(diff_2, diff_2_0);  // a prefix is the lesser
  DutchPairingQuality excess{.topscorer_colour_excess = 1};
  DutchPairingQuality unmet{.unmet_preferences = 5, .repeated_downfloats = 3};
  EXPECT_LT(unmet, excess);
  DutchPairingQuality floats{.upfloat_two_back_differences = {1}};
  DutchPairingQuality placed{.placements = {0, 3}};
  EXPECT_LT(placed, floats);
  EXPECT_LT((DutchPairingQuality{.placements = {0, 3}}),
            (DutchPairingQuality{.placements = {0, 4}}));
  EXPECT_EQ(placed, (DutchPairingQuality{.placements = {0, 3}}));
}

TEST(DutchPairingQuality, AdditionAndSorting) {
  DutchPairingQuality a{.score_differences = {1},
                        .unmet_preferences = 1,
                        .repeated_downfloat_differences = {1},
                        .placements = {0, 5}};
  DutchPairingQuality b{.score_differences = {3},
                        .unmet_preferences = 2,
                        .repeated_downfloats = 1,
                        .repeated_downfloat_differences = {4},
                        .upfloat_two_back_differences = {2},
                        .placements = {1, 2}};
  a += b;
  EXPECT_EQ(a.score_differences, (std::vector<uint32_t>{1, 3}));
  EXPECT_EQ(a.unmet_preferences, 3u);
  EXPECT_EQ(a.repeated_downfloats, 1u);
  sort_quality_lists(a);
  EXPECT_EQ(a.score_differences, (std::vector<uint32_t>{3, 1}));
  EXPECT_EQ(a.repeated_downfloat_differences, (std::vector<uint32_t>{4, 1}));
  EXPECT_EQ(a.upfloat_two_back_differences, (std::vector<uint32_t>{2}));
  EXPECT_EQ(a.placements, (std::vector<uint32_t>{0, 5, 1, 2}));
}

}  // namespace
}  // namespace vantorelle
