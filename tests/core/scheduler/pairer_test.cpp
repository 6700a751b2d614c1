// The built-in FIDE Dutch pairer: input checks, the bye, the pairing and the board order, and
// over simulated tournaments a comparison with an exhaustive search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dutch_builders.hpp"
#include "scheduler/dutch.hpp"
#include "scheduler/dutch_rules.hpp"

namespace vantorelle {
namespace {

using testing::boards_text;
using testing::bye;
using testing::game;
using testing::player;
using testing::round_of;

DutchPlayer unavailable(DutchPlayer p) {
  p.unavailable = true;
  return p;
}

DutchPlayer ineligible(DutchPlayer p) {
  p.bye_ineligible = true;
  return p;
}

TEST(PairDutchRound, Failures) {
  DutchPlayer no_id = player(2);
  no_id.id.clear();
  DutchPlayer same_id = player(2);
  same_id.id = "engine-1";
  struct Case {
    DutchRoundInput input;
    std::string message;
  };
  const Case cases[] = {
      {round_of({player(1), player(2)}, 0), "invalid FIDE Dutch round input"},
      {round_of({player(1), player(2)}, 6, 5), "invalid FIDE Dutch round input"},
      {round_of({player(1)}), "invalid FIDE Dutch round input"},
      {round_of({player(1), player(1)}, 0), "invalid FIDE Dutch round input"},
      {round_of({player(1), unavailable(player(1))}),
       "FIDE Dutch input needs unique non-empty ids and TPNs"},
      {round_of({player(1), same_id}), "FIDE Dutch input needs unique non-empty ids and TPNs"},
      {round_of({player(1), no_id}), "FIDE Dutch input needs unique non-empty ids and TPNs"},
      {round_of({unavailable(player(1)), unavailable(player(2))}, 3),
       "FIDE Dutch round 3 has no available players"},
      {round_of({ineligible(player(1, 2, {bye(DutchEntryKind::PairingAllocatedBye, 2, 1)})),
                 unavailable(player(2))},
                2),
       "FIDE Dutch round 2 has no legal pairing-allocated bye"},
      {round_of({player(1, 2, {game("engine-2", 2, Color::White)}),
                 player(2, 0, {game("engine-1", 0, Color::White)})},
                2),
       "FIDE Dutch round 2 has no legal complete pairing; the Chief Arbiter must decide how to "
       "proceed"},
  };
  for (const auto& c : cases) {
    auto output = pair_dutch_round(c.input);
    ASSERT_FALSE(output) << c.message;
    EXPECT_EQ(output.error().display(), "config error: " + c.message);
  }
}

TEST(PairDutchRound, FirstRound) {
  struct Case {
    InitialColor initial;
    std::vector<std::string> boards;
  };
  const Case cases[] = {
      {InitialColor::White, {"1: engine-1 - engine-3", "2: engine-4 - engine-2"}},
      {InitialColor::Black, {"1: engine-3 - engine-1", "2: engine-2 - engine-4"}},
  };
  for (const auto& c : cases) {
    auto output =
        pair_dutch_round(round_of({player(1), player(2), player(3), player(4)}, 1, 5, c.initial));
    ASSERT_TRUE(output) << output.error().display();
    EXPECT_EQ(boards_text(*output), c.boards);
    EXPECT_EQ(output->rules, "FIDE Dutch 2026-02");
  }
}

TEST(PairDutchRound, ByeChoice) {
  struct Case {
    std::string name;
    DutchRoundInput input;
    std::vector<std::string> boards;
  };
  // 1 and 2 drew in round 1; 3 had a half-point bye: all on 1 half-point.
  auto drew = [](uint32_t tpn, uint32_t opponent) {
    return player(tpn, 1,
                  {game("engine-" + std::to_string(opponent), 1, Color::White, DutchFloat::None)});
  };
  auto half_bye = player(3, 1, {bye(DutchEntryKind::HalfPointBye, 1)});
  auto zero_bye = player(3, 0, {bye(DutchEntryKind::ZeroPointBye, 0)});
  const Case cases[] = {
      {"the single available player",
       round_of({player(1), unavailable(player(2))}),
       {"bye engine-1"}},
      {"highest tpn among equals",
       round_of({player(1), player(2), player(3)}),
       {"1: engine-1 - engine-2", "bye engine-3"}},
      {"most games over the board first",
       round_of({drew(1, 2), drew(2, 1), half_bye}, 2),
       {"1: engine-3 - engine-1", "bye engine-2"}},
      // 3 has the lowest score, but 1 and 2 cannot meet again.
      {"passed over when the rest cannot be paired",
       round_of({drew(1, 2), drew(2, 1), zero_bye}, 2),
       {"1: engine-3 - engine-1", "bye engine-2"}},
      {"never an ineligible player while another may sit out",
       round_of({player(1), player(2), ineligible(player(3)), unavailable(player(4))}),
       {"1: engine-1 - engine-3", "bye engine-2"}},
      // A forfeit win rather than a bye made it ineligible: the round is not refused.
      {"an ineligible player when nobody else may",
       round_of({ineligible(player(1)), unavailable(player(2))}, 2),
       {"bye engine-1"}},
  };
  for (const auto& c : cases) {
    auto output = pair_dutch_round(c.input);
    ASSERT_TRUE(output) << c.name << ": " << output.error().display();
    EXPECT_EQ(boards_text(*output), c.boards) << c.name;
  }
}

TEST(PairDutchRound, ForfeitedGameMayBeRepeated) {
  auto output = pair_dutch_round(round_of({player(1, 2, {game("engine-2", 2, std::nullopt)}),
                                           player(2, 0, {game("engine-1", 0, std::nullopt)})},
                                          2));
  ASSERT_TRUE(output);
  EXPECT_EQ(output->boards.size(), 1u);
}

TEST(PairDutchRound, LargeFieldSettlesForTheBestFoundWithinBudget) {
  std::vector<DutchPlayer> players;
  for (uint32_t tpn = 1; tpn <= 120; ++tpn) players.push_back(player(tpn));
  auto output = pair_dutch_round(round_of(players));
  ASSERT_TRUE(output);
  ASSERT_EQ(output->boards.size(), 60u);
  // Top half against bottom half, board by board.
  EXPECT_EQ(output->boards[0], (DutchBoard{"engine-1", "engine-61", 1}));
  EXPECT_EQ(output->boards[59], (DutchBoard{"engine-120", "engine-60", 60}));
}

// The least-cost complete pairing by trying every pairing: pairs as (first, opponent, first's
// colour) in the order of their first players.
struct Exhaustive {
  const DutchRoundRules& rules;
  std::optional<std::pair<DutchPairingQuality, std::vector<std::tuple<size_t, size_t, Color>>>>
      best;
  std::vector<std::tuple<size_t, size_t, Color>> chosen;
  // Which complete pairings may be chosen; all without it.
  std::function<bool(const std::vector<std::tuple<size_t, size_t, Color>>&)> accept{};

  void search(const std::vector<size_t>& remaining, const DutchPairingQuality& quality) {
    if (remaining.empty()) {
      if (accept && !accept(chosen)) return;
      DutchPairingQuality sorted = quality;
      sort_quality_lists(sorted);
      if (!best || sorted < best->first) best.emplace(sorted, chosen);
      return;
    }
    size_t first = remaining[0];
    for (size_t other : remaining) {
      if (other == first || !rules.dutch_pair_allowed(first, other)) continue;
      auto colours = rules.choose_pair_colours(first, other);
      if (!colours) continue;
      DutchPairingQuality next = quality;
      next += colours->quality;
      auto d = rules.s1_s2_distance(first, other, remaining);
      next.placements.insert(next.placements.end(), {d.distance, d.tpn});
      std::vector<size_t> rest;
      for (size_t i : remaining) {
        if (i != first && i != other) rest.push_back(i);
      }
      chosen.emplace_back(first, other, colours->first_colour);
      search(rest, next);
      chosen.pop_back();
    }
  }
};

std::vector<size_t> ranked_without(const DutchRoundRules& rules, const DutchRoundInput& input,
                                   const std::optional<std::string>& bye_id) {
  std::vector<size_t> ranked;
  for (size_t i = 0; i < input.players.size(); ++i) {
    if (!input.players[i].unavailable && input.players[i].id != bye_id) ranked.push_back(i);
  }
  std::ranges::sort(ranked, [&](size_t a, size_t b) { return rules.higher_ranked(a, b); });
  return ranked;
}

// A failed round: no bye candidate (or, in an even field, nobody) leaves a pairable field.
void check_failure(const DutchRoundInput& input) {
  DutchRoundRules rules(input);
  auto ranked = ranked_without(rules, input, std::nullopt);
  std::vector<std::optional<std::string>> byes;
  if (ranked.size() % 2 == 0) byes.emplace_back();
  for (size_t i : ranked) {
    if (ranked.size() % 2 == 1 && !input.players[i].bye_ineligible)
      byes.push_back(input.players[i].id);
  }
  for (const auto& b : byes) {
    Exhaustive exhaustive{rules, std::nullopt, {}};
    exhaustive.search(ranked_without(rules, input, b), {});
    EXPECT_FALSE(exhaustive.best) << "round " << input.round << " bye " << b.value_or("none");
  }
}

// Who met whom over the board, who may still have the bye, and everyone's colours ("W", "B").
struct FieldLeft {
  std::vector<std::vector<bool>> met;
  std::vector<bool> may_sit_out;
  std::vector<std::string> colours;

  // Within the limits: a difference of at most 2, at most two in a row.
  bool may_take(size_t p, char colour) const {
    const std::string& played = colours[p];
    const auto whites = std::ranges::count(played, 'W') + (colour == 'W' ? 1 : 0);
    const auto blacks = std::ranges::count(played, 'B') + (colour == 'B' ? 1 : 0);
    const bool third = played.size() >= 2 && played.ends_with(std::string(2, colour));
    return std::abs(whites - blacks) <= 2 && !third;
  }
};

bool every_round_left_pairs(FieldLeft& field, uint32_t rounds);

// Pairs everyone not yet `seated` in this round, then the rounds after it; every way is tried.
bool rest_of_round_pairs(FieldLeft& field, std::vector<bool>& seated, uint32_t rounds) {
  const auto first = std::ranges::find(seated, false);
  if (first == seated.end()) return every_round_left_pairs(field, rounds - 1);
  const auto p = static_cast<size_t>(first - seated.begin());
  seated[p] = true;
  bool paired = false;
  for (size_t q = p + 1; q < seated.size() && !paired; ++q) {
    if (seated[q] || field.met[p][q]) continue;
    seated[q] = true;
    field.met[p][q] = field.met[q][p] = true;
    for (auto [mine, theirs] : {std::pair('W', 'B'), std::pair('B', 'W')}) {
      if (paired || !field.may_take(p, mine) || !field.may_take(q, theirs)) continue;
      field.colours[p].push_back(mine);
      field.colours[q].push_back(theirs);
      paired = rest_of_round_pairs(field, seated, rounds);
      field.colours[p].pop_back();
      field.colours[q].pop_back();
    }
    field.met[p][q] = field.met[q][p] = false;
    seated[q] = false;
  }
  seated[p] = false;
  return paired;
}

// Whether `rounds` more rounds can be paired without a repeat, a second bye or a colour beyond
// the limits.
bool every_round_left_pairs(FieldLeft& field, uint32_t rounds) {
  if (rounds == 0) return true;
  std::vector<bool> seated(field.met.size(), false);
  if (field.met.size() % 2 == 0) return rest_of_round_pairs(field, seated, rounds);
  for (size_t b = 0; b < seated.size(); ++b) {
    if (!field.may_sit_out[b]) continue;
    field.may_sit_out[b] = false;
    seated[b] = true;
    const bool paired = rest_of_round_pairs(field, seated, rounds);
    seated[b] = false;
    field.may_sit_out[b] = true;
    if (paired) return true;
  }
  return false;
}

// Whether the player had the pairing-allocated bye: no second one, whatever else gives way.
bool had_pairing_bye(const DutchPlayer& player) {
  return std::ranges::any_of(player.history, [](const DutchHistoryEntry& e) {
    return e.kind == DutchEntryKind::PairingAllocatedBye;
  });
}

// The field before the round. Strictly, nobody marked ineligible may sit out; relaxed, nobody
// who had the bye.
FieldLeft field_before(const DutchRoundInput& input, bool relaxed) {
  const size_t n = input.players.size();
  FieldLeft field{std::vector(n, std::vector<bool>(n, false)), std::vector<bool>(n, true),
                  std::vector<std::string>(n)};
  for (size_t i = 0; i < n; ++i) {
    const DutchPlayer& p = input.players[i];
    field.may_sit_out[i] = relaxed ? !had_pairing_bye(p) : !p.bye_ineligible;
    for (const DutchHistoryEntry& e : p.history) {
      if (e.played && e.colour) field.colours[i] += *e.colour == Color::White ? 'W' : 'B';
    }
    for (const DutchHistoryEntry& e : p.history) {
      for (size_t j = 0; j < n && e.played; ++j) {
        if (input.players[j].id == e.opponent) field.met[i][j] = field.met[j][i] = true;
      }
    }
  }
  return field;
}

// Whether the rounds after this one can be paired once `pairs` meet and `bye` sits out.
bool leaves_later_rounds(const DutchRoundInput& input, const std::optional<size_t>& bye,
                         const std::vector<std::tuple<size_t, size_t, Color>>& pairs,
                         bool relaxed) {
  FieldLeft field = field_before(input, relaxed);
  if (bye) field.may_sit_out[*bye] = false;
  for (const auto& [a, b, colour] : pairs) {
    field.met[a][b] = field.met[b][a] = true;
    field.colours[a] += colour == Color::White ? 'W' : 'B';
    field.colours[b] += colour == Color::White ? 'B' : 'W';
  }
  return every_round_left_pairs(field, input.total_rounds - input.round);
}

// Checks one round against the rules that never bend and against the exhaustive search: the
// pairing of least cost, unless it leaves the later rounds no pairing and another pairing leaves
// them one; then the least-cost pairing of those.
void check_round(const DutchRoundInput& input, const DutchRoundOutput& output) {
  DutchRoundRules rules(input);
  std::map<std::string, size_t> index;
  for (size_t i = 0; i < input.players.size(); ++i) index[input.players[i].id] = i;
  // Players marked ineligible sit out (now or later) only when the tournament cannot finish
  // otherwise.
  FieldLeft strict = field_before(input, false);
  const bool relaxed = !every_round_left_pairs(strict, input.total_rounds - input.round + 1);
  std::optional<size_t> bye_index;
  if (output.bye) {
    bye_index = index[*output.bye];
    EXPECT_FALSE(had_pairing_bye(input.players[*bye_index]));
    EXPECT_TRUE(relaxed || !input.players[*bye_index].bye_ineligible);
  }
  Exhaustive exhaustive{rules, std::nullopt, {}};
  exhaustive.search(ranked_without(rules, input, output.bye), {});
  ASSERT_TRUE(exhaustive.best);
  if (!leaves_later_rounds(input, bye_index, exhaustive.best->second, relaxed)) {
    Exhaustive completing{rules, std::nullopt, {}, [&](const auto& pairs) {
                            return leaves_later_rounds(input, bye_index, pairs, relaxed);
                          }};
    completing.search(ranked_without(rules, input, output.bye), {});
    if (completing.best) exhaustive.best = std::move(completing.best);
  }
  std::vector<std::tuple<size_t, size_t, Color>> pairs;
  for (const auto& b : output.boards) {
    size_t white = index[b.white];
    size_t black = index[b.black];
    EXPECT_TRUE(rules.dutch_pair_allowed(white, black) && rules.dutch_pair_allowed(black, white));
    bool white_first = rules.higher_ranked(white, black);
    pairs.emplace_back(white_first ? white : black, white_first ? black : white,
                       white_first ? Color::White : Color::Black);
  }
  for (size_t k = 1; k < output.boards.size(); ++k) {
    auto key = [&](const DutchBoard& b) {
      int32_t s = input.players[index[b.white]].score, t = input.players[index[b.black]].score;
      return std::tuple(std::max(s, t), s + t,
                        -static_cast<int64_t>(std::min(input.players[index[b.white]].tpn,
                                                       input.players[index[b.black]].tpn)));
    };
    EXPECT_GT(key(output.boards[k - 1]), key(output.boards[k]));
  }
  std::ranges::sort(pairs);
  auto expected = exhaustive.best->second;
  std::ranges::sort(expected);
  EXPECT_EQ(pairs, expected) << "round " << input.round;
}

TEST(PairDutchRound, SimulatedTournamentsMatchTheExhaustiveSearch) {
  int rounds_checked = 0;
  for (uint64_t seed = 1; seed <= 40; ++seed) {
    uint32_t players = 5 + static_cast<uint32_t>(seed % 4);
    testing::DutchSimulation sim(players, 5, seed);
    for (uint32_t r = 1; r <= 5; ++r) {
      const DutchRoundInput& input = sim.next_input();
      auto output = pair_dutch_round(input);
      if (!output) {
        // Late rounds of small fields may run out of legal pairings.
        EXPECT_NE(output.error().text().find("has no legal"), std::string::npos);
        check_failure(input);
        break;
      }
      check_round(input, *output);
      ++rounds_checked;
      sim.record(*output);
    }
  }
  EXPECT_GT(rounds_checked, 150);
}

}  // namespace
}  // namespace vantorelle
