// The rules with which the built-in FIDE Dutch pairer judges a possible pair: colour preferences
// from a player's history, whether two players may meet, which colours a pair gets and what that
// costs, and the order in which opponents are tried.
//
// Players are named by their position in the round input's `players`. Scores are half-points.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "color.hpp"
#include "scheduler/dutch_quality.hpp"
#include "scheduler/dutch_records.hpp"

namespace vantorelle {

enum class PreferenceStrength { None, Mild, Strong, Absolute };

struct ColourPreference {
  PreferenceStrength strength = PreferenceStrength::None;
  std::optional<Color> colour{};  // none only with strength None
  int32_t difference = 0;         // games played with White minus games played with Black

  friend bool operator==(const ColourPreference&, const ColourPreference&) = default;
};

// The colours of the games played over the board, most recent first; byes and forfeits have none.
std::vector<Color> played_colours(std::span<const DutchHistoryEntry> history);

ColourPreference colour_preference(std::span<const DutchHistoryEntry> history);

struct PairColours {
  Color first_colour = Color::White;
  DutchPairingQuality quality{};
};

// How far an opponent sits from the player's natural opponent in their score group; the
// opponent's pairing number breaks ties.
struct S1S2Distance {
  uint32_t distance = 0;
  uint32_t tpn = 0;

  friend auto operator<=>(const S1S2Distance&, const S1S2Distance&) = default;
};

// The rules of one round. Keeps a reference to the input, which must outlive it; what the rules
// read of each player is worked out once here.
class DutchRoundRules {
 public:
  explicit DutchRoundRules(const DutchRoundInput& input);

  const DutchPlayer& player(size_t i) const { return input_.players[i]; }
  // Higher score first; on equal scores the lower pairing number.
  bool higher_ranked(size_t a, size_t b) const;
  bool is_topscorer_pair(size_t a, size_t b) const;

  // Never two players who met over the board (as `a`'s history tells); two players who both
  // need the same colour absolutely only in a topscorer pair.
  bool dutch_pair_allowed(size_t a, size_t b) const;
  // The cost of `first` getting `first_colour` and `second` the other; nothing when that would
  // give a player a colour difference beyond 2 or a third colour in a row (outside a topscorer
  // pair).
  std::optional<DutchPairingQuality> evaluate_pair_colours(size_t first, size_t second,
                                                           Color first_colour) const;
  // The cheaper allocation; on equal costs the colours the two histories set apart, else the
  // initial colour for the higher-ranked player with an odd pairing number.
  std::optional<PairColours> choose_pair_colours(size_t first, size_t second) const;

  // The distance within the score group that `player` forms in `list`.
  S1S2Distance s1_s2_distance(size_t player, size_t candidate, std::span<const size_t> list) const;
  // Whether candidate `a` is tried before `b` as `player`'s opponent: nearer score, then smaller
  // distance within the score group formed in `list`, then lower pairing number.
  bool compare_dutch_candidates(size_t player, std::span<const size_t> list, size_t a,
                                size_t b) const;
  // The players of `list` other than `player`, in the order they are tried as its opponent.
  std::vector<size_t> candidates_in_order(size_t player, std::span<const size_t> list) const;

 private:
  struct PlayerFacts {
    std::vector<Color> played;  // most recent first
    ColourPreference preference;
    std::optional<DutchFloat> last_float;
    std::optional<DutchFloat> second_last_float;
    bool topscorer = false;
  };
  class ScoreGroup;
  struct CandidateKey;

  void add_colour_cost(DutchPairingQuality& quality, size_t p, Color colour) const;
  void add_float_cost(DutchPairingQuality& quality, size_t p, size_t opponent) const;
  CandidateKey candidate_key(size_t player, const ScoreGroup& group, size_t candidate) const;

  const DutchRoundInput& input_;
  std::vector<PlayerFacts> facts_;
  std::vector<bool> met_;  // met_[a * n + b]: a's history holds a game played against b
};

}  // namespace vantorelle
