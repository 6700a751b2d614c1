/*
 * Derives each player's colour preference and float history from its records, then prices
 * candidate pairs. The constructor computes per-player facts and a table of played opponents once.
 * `dutch_pair_allowed` filters pairs, `choose_pair_colours` picks colours together with their
 * cost, and `candidates_in_order` ranks a player's opponents by score gap, then S1/S2 distance,
 * then pairing number.
 */
#include "scheduler/dutch_rules.hpp"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <unordered_map>

namespace vantorelle {
namespace {

// The subtraction is done in 64 bits so extreme scores cannot overflow; for example, 5 and 2 give
// 3.
uint32_t score_gap(int32_t a, int32_t b) {
  return static_cast<uint32_t>(std::abs(static_cast<int64_t>(a) - static_cast<int64_t>(b)));
}

// `played` is newest first, and the colour difference counts White as +1 and Black as -1. For
// example, [Black, Black, White] gives -1 with Black repeated, so Absolute White. [White, Black]
// gives 0 with no repeat, so Mild Black. An empty list gives the default-constructed preference.
ColourPreference preference_from(const std::vector<Color>& played) {
  if (played.empty()) return {};
  int32_t difference = 0;
  for (Color c : played) difference += c == Color::White ? 1 : -1;
  std::optional<Color> repeated;
  // Index 0 is the latest game played, so this detects the same colour in the last two rounds.
  if (played.size() >= 2 && played[0] == played[1]) repeated = played[0];
  auto absolute = [&](Color c) {
    return ColourPreference{PreferenceStrength::Absolute, c, difference};
  };
  // A deficit of two Whites outranks a repeated colour, which outranks a surplus of two Whites.
  if (difference <= -2) return absolute(Color::White);
  if (repeated) return absolute(opposite(*repeated));
  if (difference >= 2) return absolute(Color::Black);
  if (difference == 1) return {PreferenceStrength::Strong, Color::Black, difference};
  if (difference == -1) return {PreferenceStrength::Strong, Color::White, difference};
  // The difference is 0 and at least one game has been played, so the player mildly wants to
  // alternate from the last colour.
  return {PreferenceStrength::Mild, opposite(played[0]), difference};
}

}  // namespace

// Walks the history backwards so that index 0 is the most recent game. Byes, forfeits and entries
// without a colour are skipped.
std::vector<Color> played_colours(std::span<const DutchHistoryEntry> history) {
  std::vector<Color> played;
  for (auto it = history.rbegin(); it != history.rend(); ++it) {
    if (it->played && it->colour) played.push_back(*it->colour);
  }
  return played;
}

ColourPreference colour_preference(std::span<const DutchHistoryEntry> history) {
  return preference_from(played_colours(history));
}

// The players of a list with the same score as one player, ordered by pairing number: the first
// half is S1, the rest S2.
class DutchRoundRules::ScoreGroup {
 public:
  // Only list members with the player's exact score are gathered. If the player itself is not
  // among them, `player_position_` stays empty and every distance is 0.
  ScoreGroup(const DutchRoundRules& rules, size_t player, std::span<const size_t> list)
      : rules_(rules), score_(rules.player(player).score) {
    for (size_t i : list) {
      if (rules.player(i).score == score_) tpns_.push_back(rules.player(i).tpn);
    }
    std::ranges::sort(tpns_);
    player_position_ = position_of(player);
  }

  // Positions below h = n/2 form S1. Only a player in S1 gets a nonzero distance, measured from
  // its natural opponent at position + h. A candidate in S1 has n added, so it ranks after every
  // S2 candidate. Example: n = 6, player at position 1, natural opponent at 4; a candidate at 5
  // gives 1, a candidate at 0 gives 4 + 6 = 10.
  uint32_t distance(size_t candidate) const {
    size_t n = tpns_.size();
    size_t h = n / 2;
    auto c = position_of(candidate);
    if (!c || !player_position_ || *player_position_ >= h) return 0;
    auto natural = static_cast<int64_t>(*player_position_ + h);
    auto d = static_cast<uint32_t>(std::abs(static_cast<int64_t>(*c) - natural));
    return *c < h ? d + static_cast<uint32_t>(n) : d;
  }

 private:
  // Binary search on the sorted pairing numbers; a player with another score, or whose number is
  // absent, has no position.
  std::optional<size_t> position_of(size_t i) const {
    const DutchPlayer& p = rules_.player(i);
    if (p.score != score_) return std::nullopt;
    auto it = std::ranges::lower_bound(tpns_, p.tpn);
    if (it == tpns_.end() || *it != p.tpn) return std::nullopt;
    return static_cast<size_t>(it - tpns_.begin());
  }

  const DutchRoundRules& rules_;
  int32_t score_;
  std::vector<uint32_t> tpns_;
  std::optional<size_t> player_position_;
};

// Candidates compare by score gap first, then by S1/S2 distance, then by pairing number, which
// `S1S2Distance` carries.
struct DutchRoundRules::CandidateKey {
  uint32_t score_gap = 0;
  S1S2Distance distance{};

  friend auto operator<=>(const CandidateKey&, const CandidateKey&) = default;
};

// The id map holds views into the input's strings and exists only during construction.
// `try_emplace` keeps the first index when an id is duplicated. `met_` is an n by n row-major
// table.
DutchRoundRules::DutchRoundRules(const DutchRoundInput& input) : input_(input) {
  size_t n = input.players.size();
  std::unordered_map<std::string_view, size_t> index_of;
  for (size_t i = 0; i < n; ++i) index_of.try_emplace(input.players[i].id, i);
  met_.assign(n * n, false);
  facts_.reserve(n);
  bool last_round = input.round == input.total_rounds;
  for (size_t i = 0; i < n; ++i) {
    const DutchPlayer& p = input.players[i];
    PlayerFacts facts;
    facts.played = played_colours(p.history);
    facts.preference = preference_from(facts.played);
    // The last entry of any kind counts here; a pairing-allocated bye is recorded as Down.
    if (!p.history.empty()) facts.last_float = p.history.back().float_direction;
    if (p.history.size() >= 2) facts.second_last_float = p.history.end()[-2].float_direction;
    // Topscorers exist only in the final round: more than round − 1 half-points, which is over
    // half of the possible score. Example: in round 9 of 9, a score above 8 half-points out of 16.
    facts.topscorer = last_round && p.score > static_cast<int64_t>(input.round) - 1;
    facts_.push_back(std::move(facts));
    // Only games played over the board mark an opponent as met, and only in this player's row.
    // Opponent ids not found in the input are ignored.
    for (const DutchHistoryEntry& e : p.history) {
      if (!e.played || !e.opponent) continue;
      if (auto it = index_of.find(*e.opponent); it != index_of.end())
        met_[i * n + it->second] = true;
    }
  }
}

// A higher score ranks first; on equal scores, the lower pairing number ranks first.
bool DutchRoundRules::higher_ranked(size_t a, size_t b) const {
  const DutchPlayer& pa = player(a);
  const DutchPlayer& pb = player(b);
  return pa.score != pb.score ? pa.score > pb.score : pa.tpn < pb.tpn;
}

bool DutchRoundRules::is_topscorer_pair(size_t a, size_t b) const {
  return facts_[a].topscorer || facts_[b].topscorer;
}

// `met_` is read in the a-to-b direction only. Two players whose absolute preferences ask for the
// same colour may meet only in a topscorer pair.
bool DutchRoundRules::dutch_pair_allowed(size_t a, size_t b) const {
  if (met_[a * input_.players.size() + b]) return false;
  const ColourPreference& pa = facts_[a].preference;
  const ColourPreference& pb = facts_[b].preference;
  bool same_absolute = pa.strength == PreferenceStrength::Absolute &&
                       pb.strength == PreferenceStrength::Absolute && pa.colour == pb.colour;
  return !same_absolute || is_topscorer_pair(a, b);
}

void DutchRoundRules::add_colour_cost(DutchPairingQuality& quality, size_t p, Color colour) const {
  const ColourPreference& preference = facts_[p].preference;
  if (!preference.colour || *preference.colour == colour) return;
  ++quality.unmet_preferences;
  // Counts Strong and any stronger level, which the header describes as strong or absolute.
  if (preference.strength >= PreferenceStrength::Strong) ++quality.unmet_strong_preferences;
}

void DutchRoundRules::add_float_cost(DutchPairingQuality& quality, size_t p,
                                     size_t opponent) const {
  int32_t own = player(p).score;
  int32_t other = player(opponent).score;
  // Players with no history, and pairs on equal scores, add no float cost.
  if (player(p).history.empty() || own == other) return;
  DutchFloat direction = own > other ? DutchFloat::Down : DutchFloat::Up;
  uint32_t d = score_gap(own, other);
  bool down = direction == DutchFloat::Down;
  // Example: own score 6 against 4 is Down with difference 2. If the last float was also Down,
  // `repeated_downfloats` is increased and 2 is recorded.
  if (facts_[p].last_float == direction) {
    ++(down ? quality.repeated_downfloats : quality.repeated_upfloats);
    (down ? quality.repeated_downfloat_differences : quality.repeated_upfloat_differences)
        .push_back(d);
  }
  if (facts_[p].second_last_float == direction) {
    ++(down ? quality.downfloats_two_back : quality.upfloats_two_back);
    (down ? quality.downfloat_two_back_differences : quality.upfloat_two_back_differences)
        .push_back(d);
  }
}

std::optional<DutchPairingQuality> DutchRoundRules::evaluate_pair_colours(
    size_t first, size_t second, Color first_colour) const {
  DutchPairingQuality quality;
  // The score difference is recorded once per pair, not once per player.
  quality.score_differences.push_back(score_gap(player(first).score, player(second).score));
  bool topscorer_pair = is_topscorer_pair(first, second);
  for (auto [p, colour, opponent] : {std::tuple(first, first_colour, second),
                                     std::tuple(second, opposite(first_colour), first)}) {
    add_colour_cost(quality, p, colour);
    const std::vector<Color>& played = facts_[p].played;
    // This is the colour difference after the game. For example, -2 given Black becomes -3, which
    // is an excess.
    int32_t difference = facts_[p].preference.difference + (colour == Color::White ? 1 : -1);
    bool excess = std::abs(difference) >= 3;
    // Checks whether the two most recent games already had this colour.
    bool third_in_row = played.size() >= 2 && played[0] == colour && played[1] == colour;
    if (excess || third_in_row) {
      // Outside a topscorer pair, a colour past the limits makes this assignment impossible.
      if (!topscorer_pair) return std::nullopt;
      quality.topscorer_colour_excess += excess ? 1 : 0;
      quality.topscorer_colour_repeats += third_in_row ? 1 : 0;
    }
    add_float_cost(quality, p, opponent);
  }
  return quality;
}

std::optional<PairColours> DutchRoundRules::choose_pair_colours(size_t first, size_t second) const {
  auto as_white = evaluate_pair_colours(first, second, Color::White);
  auto as_black = evaluate_pair_colours(first, second, Color::Black);
  // If only one assignment is possible it is taken; otherwise the lower cost wins.
  if (!as_white && !as_black) return std::nullopt;
  if (!as_black) return PairColours{Color::White, std::move(*as_white)};
  if (!as_white) return PairColours{Color::Black, std::move(*as_black)};
  if (*as_white < *as_black) return PairColours{Color::White, std::move(*as_white)};
  if (*as_black < *as_white) return PairColours{Color::Black, std::move(*as_black)};
  // On equal cost, the most recent round in which the two histories differ decides: `first` gets
  // the opposite of what it had then. Either cost can be returned, since the two are equal.
  const std::vector<Color>& mine = facts_[first].played;
  const std::vector<Color>& theirs = facts_[second].played;
  for (size_t i = 0; i < std::min(mine.size(), theirs.size()); ++i) {
    if (mine[i] != theirs[i]) return PairColours{opposite(mine[i]), std::move(*as_white)};
  }
  // When the histories never differ, the higher-ranked player gets the initial colour if its
  // pairing number is odd, and the other colour if even. Example: with initial White, tpn 3 gets
  // White.
  size_t higher = higher_ranked(first, second) ? first : second;
  Color initial = input_.initial_colour == InitialColor::White ? Color::White : Color::Black;
  Color higher_colour = player(higher).tpn % 2 == 1 ? initial : opposite(initial);
  Color first_colour = higher == first ? higher_colour : opposite(higher_colour);
  return PairColours{first_colour, std::move(*as_white)};
}

S1S2Distance DutchRoundRules::s1_s2_distance(size_t player_index, size_t candidate,
                                             std::span<const size_t> list) const {
  // A new score group is built on every call.
  return {ScoreGroup(*this, player_index, list).distance(candidate), player(candidate).tpn};
}

DutchRoundRules::CandidateKey DutchRoundRules::candidate_key(size_t player_index,
                                                             const ScoreGroup& group,
                                                             size_t candidate) const {
  return {score_gap(player(player_index).score, player(candidate).score),
          {group.distance(candidate), player(candidate).tpn}};
}

bool DutchRoundRules::compare_dutch_candidates(size_t player_index, std::span<const size_t> list,
                                               size_t a, size_t b) const {
  // Building the group once lets both keys share it.
  ScoreGroup group(*this, player_index, list);
  return candidate_key(player_index, group, a) < candidate_key(player_index, group, b);
}

std::vector<size_t> DutchRoundRules::candidates_in_order(size_t player_index,
                                                         std::span<const size_t> list) const {
  ScoreGroup group(*this, player_index, list);
  std::vector<std::pair<CandidateKey, size_t>> keyed;
  keyed.reserve(list.size());
  for (size_t c : list) {
    // The player itself is excluded, so the order has one fewer entry than the list whenever the
    // player is a member of it.
    if (c != player_index) keyed.emplace_back(candidate_key(player_index, group, c), c);
  }
  std::ranges::sort(keyed, {}, [](const auto& k) { return k.first; });
  std::vector<size_t> order;
  order.reserve(keyed.size());
  for (const auto& k : keyed) order.push_back(k.second);
  return order;
}

}  // namespace vantorelle
