#include "scheduler/swiss_lookahead.hpp"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <limits>

namespace vantorelle {
namespace {

// Fields remembered as stuck; past this the search goes on without remembering more.
constexpr std::size_t kStuckFieldsKept = 200'000;

// No partner preferred.
constexpr std::size_t kNoPartner = std::numeric_limits<std::size_t>::max();

// The colour limits: a difference of at most 2 either way, at most two in a row.
constexpr std::int32_t kMostColourDifference = 2;

constexpr std::uint64_t bit_of(std::size_t index) {
  return std::uint64_t{1} << (index % 64);
}

std::size_t count_bits(const std::vector<std::uint64_t>& words) {
  std::size_t count = 0;
  for (std::uint64_t word : words) count += static_cast<std::size_t>(std::popcount(word));
  return count;
}

std::uint64_t mix_word(std::uint64_t hash, std::uint64_t word) {
  hash ^= word + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
  hash ^= hash >> 31;
  hash *= 0xbf58476d1ce4e5b9ULL;
  return hash ^ (hash >> 29);
}

std::uint64_t colour_code(const std::optional<Color>& colour) {
  return colour ? (*colour == Color::White ? 1 : 2) : 0;
}

bool run_allows(const ColourRun& run, Color colour) {
  const std::int32_t difference = run.difference + (colour == Color::White ? 1 : -1);
  const bool third_in_row = run.last == colour && run.before_last == colour;
  return std::abs(difference) <= kMostColourDifference && !third_in_row;
}

}  // namespace

SwissField::SwissField(std::size_t size)
    : size_(size),
      words_((size + 63) / 64),
      met_(size * words_, 0),
      may_sit_out_(words_, 0),
      may_white_(words_, 0),
      may_black_(words_, 0) {
  for (std::size_t p = 0; p < size_; ++p) {
    met_[p * words_ + p / 64] |= bit_of(p);
    may_sit_out_[p / 64] |= bit_of(p);
    may_white_[p / 64] |= bit_of(p);
    may_black_[p / 64] |= bit_of(p);
  }
}

void SwissField::meet(std::size_t a, std::size_t b) {
  met_[a * words_ + b / 64] |= bit_of(b);
  met_[b * words_ + a / 64] |= bit_of(a);
}

void SwissField::play(std::size_t a, std::size_t b, Color a_colour) {
  meet(a, b);
  if (colours_.empty()) return;
  take_colour(a, a_colour);
  take_colour(b, opposite(a_colour));
}

bool SwissField::have_met(std::size_t a, std::size_t b) const {
  return (met_[a * words_ + b / 64] & bit_of(b)) != 0;
}

void SwissField::sit_out(std::size_t participant) {
  may_sit_out_[participant / 64] &= ~bit_of(participant);
}

bool SwissField::may_sit_out(std::size_t participant) const {
  return (may_sit_out_[participant / 64] & bit_of(participant)) != 0;
}

void SwissField::track_colours(std::vector<ColourRun> runs) {
  colours_ = std::move(runs);
  colours_.resize(size_);
  for (std::size_t p = 0; p < size_; ++p) set_run(p, colours_[p]);
}

SwissField SwissField::without_colours() const {
  SwissField field = *this;
  field.colours_.clear();
  std::ranges::fill(field.may_white_, 0);
  std::ranges::fill(field.may_black_, 0);
  for (std::size_t p = 0; p < size_; ++p) {
    field.may_white_[p / 64] |= bit_of(p);
    field.may_black_[p / 64] |= bit_of(p);
  }
  return field;
}

bool SwissField::may_take(std::size_t participant, Color colour) const {
  const auto& allowed = colour == Color::White ? may_white_ : may_black_;
  return (allowed[participant / 64] & bit_of(participant)) != 0;
}

void SwissField::take_colour(std::size_t participant, Color colour) {
  const ColourRun& run = colours_[participant];
  set_run(participant, {.difference = run.difference + (colour == Color::White ? 1 : -1),
                        .last = colour,
                        .before_last = run.last});
}

void SwissField::set_run(std::size_t participant, const ColourRun& run) {
  colours_[participant] = run;
  const std::size_t word = participant / 64;
  may_white_[word] &= ~bit_of(participant);
  may_black_[word] &= ~bit_of(participant);
  if (run_allows(run, Color::White)) may_white_[word] |= bit_of(participant);
  if (run_allows(run, Color::Black)) may_black_[word] |= bit_of(participant);
}

Completion SwissLookahead::completion(SwissField field, std::uint32_t rounds) {
  start_question();
  const Completion result = rounds_after(field, rounds);
  end_question(result, 0);
  return result;
}

std::optional<SwissRoundPlan> SwissLookahead::plan_round(SwissField field, std::uint32_t rounds,
                                                         std::optional<std::size_t> bye,
                                                         const SwissPairColour& colour_of) {
  start_question();
  if (rounds == 0) return std::nullopt;
  std::vector<std::uint64_t> unmatched(field.words_, 0);
  for (std::size_t p = 0; p < field.size_; ++p) unmatched[p / 64] |= bit_of(p);
  if (bye) {
    field.sit_out(*bye);
    unmatched[*bye / 64] &= ~bit_of(*bye);
  }
  planned_rounds_ = rounds;
  path_.push_back(SwissRoundPlan{.bye = bye});
  colour_of_ = &colour_of;
  const Completion result = match_rest(field, unmatched, rounds);
  planned_rounds_ = 0;
  colour_of_ = nullptr;
  if (result != Completion::Possible) {
    path_.clear();
    return std::nullopt;
  }
  SwissRoundPlan planned = std::move(path_.front());
  end_question(result, 1);
  return planned;
}

void SwissLookahead::prefer(const SwissCompletionPlan& plan) {
  preferred_.clear();
  for (const SwissRoundPlan& round : plan) {
    auto& partner = preferred_.emplace_back();
    auto seat = [&](std::size_t a, std::size_t b, Color a_colour) {
      if (std::max(a, b) >= partner.size()) {
        partner.resize(std::max(a, b) + 1, {kNoPartner, Color::White});
      }
      partner[a] = {b, a_colour};
      partner[b] = {a, opposite(a_colour)};
    };
    if (round.bye) seat(*round.bye, *round.bye, Color::White);
    for (const SwissPlannedPair& pair : round.pairs) {
      seat(pair.first, pair.second, pair.first_colour);
    }
  }
}

std::optional<std::pair<std::size_t, Color>> SwissLookahead::preferred(
    std::size_t participant) const {
  const std::size_t round = path_.empty() ? 0 : path_.size() - 1;
  if (round >= preferred_.size() || participant >= preferred_[round].size()) return std::nullopt;
  const auto partner = preferred_[round][participant];
  if (partner.first == kNoPartner) return std::nullopt;
  return partner;
}

void SwissLookahead::start_question() {
  path_.clear();
  reached_end_ = false;
  proof_.reset();
}

// The rounds searched, less the `rounds_before` that were the question's own, are the proof when
// the search reached the end.
void SwissLookahead::end_question(Completion result, std::size_t rounds_before) {
  if (result == Completion::Possible && reached_end_) {
    proof_.emplace(std::make_move_iterator(path_.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                               rounds_before, path_.size()))),
                   std::make_move_iterator(path_.end()));
  }
  path_.clear();
}

bool SwissLookahead::spend(std::uint64_t& budget) {
  if (budget == 0) return false;
  --budget;
  return true;
}

// Two rules settle most fields without a search. Each round costs a participant at most one
// opponent. When every participant keeps at least half the field (less the one sitting out) as
// opponents through the last round, each round has a pairing whatever the earlier ones were
// (a graph on m vertices whose degrees are all at least m/2 has a Hamiltonian cycle, so a
// perfect matching when m is even); colour limits void that rule. And a participant with fewer
// opponents left than games still to play, or more such participants than byes, leaves none.
Completion SwissLookahead::rounds_after(SwissField& field, std::uint32_t rounds) {
  if (rounds == 0) {
    reached_end_ = true;
    return Completion::Possible;
  }
  const std::size_t n = field.size_;
  const bool odd = n % 2 == 1;
  const std::size_t byes_left = count_bits(field.may_sit_out_);
  std::size_t fewest = std::numeric_limits<std::size_t>::max();
  std::size_t need_bye = 0;
  for (std::size_t p = 0; p < n; ++p) {
    std::size_t opponents = n;
    for (std::size_t w = 0; w < field.words_; ++w) {
      opponents -= static_cast<std::size_t>(std::popcount(field.met_[p * field.words_ + w]));
    }
    fewest = std::min(fewest, opponents);
    if (opponents >= rounds) continue;
    if (!odd || opponents + 1 < rounds || !field.may_sit_out(p)) return Completion::Impossible;
    ++need_bye;
  }
  if (odd && (byes_left < rounds || need_bye > rounds)) return Completion::Impossible;
  const std::size_t paired = odd ? n - 1 : n;
  if (field.colours_.empty() && fewest >= paired / 2 + rounds - (odd ? 0 : 1)) {
    reached_end_ = true;
    return Completion::Possible;
  }

  std::pair<std::uint64_t, std::uint64_t> key{rounds, ~std::uint64_t{rounds}};
  auto add = [&](std::uint64_t word) {
    key = {mix_word(key.first, word), mix_word(key.second, ~word)};
  };
  for (std::uint64_t word : field.met_) add(word);
  for (std::uint64_t word : field.may_sit_out_) add(word);
  for (const ColourRun& run : field.colours_) {
    add(static_cast<std::uint64_t>(run.difference) << 4 | colour_code(run.last) << 2 |
        colour_code(run.before_last));
  }
  if (stuck_.contains(key)) return Completion::Impossible;
  if (spare_rounds_.empty()) {
    path_.emplace_back();
  } else {
    path_.push_back(std::move(spare_rounds_.back()));
    spare_rounds_.pop_back();
    path_.back().bye.reset();
    path_.back().pairs.clear();
  }
  const Completion result = seat_round(field, rounds);
  if (result == Completion::Impossible) {
    spare_rounds_.push_back(std::move(path_.back()));
    path_.pop_back();
    if (stuck_.size() < kStuckFieldsKept) stuck_.insert(key);
  }
  return result;
}

// One round: with an odd field the bye first, the one preferred and then those with the fewest
// opponents left tried first.
Completion SwissLookahead::seat_round(SwissField& field, std::uint32_t rounds) {
  const std::size_t n = field.size_;
  // One set of buffers a round of the path, kept from question to question: a search visits
  // many fields, and most of its cost would otherwise be their allocation.
  const std::size_t depth = path_.size() - 1;
  if (scratch_.size() <= depth) scratch_.resize(depth + 1);
  RoundScratch& scratch = scratch_[depth];
  std::vector<std::uint64_t>& unmatched = scratch.unmatched;
  unmatched.assign(field.words_, 0);
  for (std::size_t p = 0; p < n; ++p) unmatched[p / 64] |= bit_of(p);
  if (n % 2 == 0) return match_rest(field, unmatched, rounds);
  auto& candidates = scratch.bye_candidates;
  candidates.clear();
  for (std::size_t p = 0; p < n; ++p) {
    if (!field.may_sit_out(p)) continue;
    std::size_t met = 0;
    for (std::size_t w = 0; w < field.words_; ++w) {
      met += static_cast<std::size_t>(std::popcount(field.met_[p * field.words_ + w]));
    }
    candidates.emplace_back(met, p);
  }
  std::ranges::sort(candidates, std::greater<>());
  for (std::size_t p = 0; p < n; ++p) {
    const auto partner = preferred(p);
    if (!partner || partner->first != p) continue;
    const auto found = std::ranges::find(candidates, p, [](const auto& c) { return c.second; });
    if (found != candidates.end()) std::rotate(candidates.begin(), found, found + 1);
    break;
  }
  for (const auto& [met, p] : candidates) {
    if (!spend(budget_)) return Completion::Unknown;
    path_.back().bye = p;
    field.sit_out(p);
    unmatched[p / 64] &= ~bit_of(p);
    const Completion result = match_rest(field, unmatched, rounds);
    unmatched[p / 64] |= bit_of(p);
    field.may_sit_out_[p / 64] |= bit_of(p);
    if (result != Completion::Impossible) return result;
  }
  return Completion::Impossible;
}

// Pairs the participants still unmatched in this round, the one with the fewest possible
// opponents first; a full round goes on to the next.
Completion SwissLookahead::match_rest(SwissField& field, std::vector<std::uint64_t>& unmatched,
                                      std::uint32_t rounds) {
  const std::size_t words = field.words_;
  // Who may meet `p` by the colour limits: someone able to take the other colour. In a planned
  // round with its own colours those decide.
  const bool planned = rounds == planned_rounds_ && *colour_of_;
  auto colour_partners = [&](std::size_t p, std::size_t word) {
    if (planned) return unmatched[word] & ~field.met_[p * words + word];
    std::uint64_t partners = 0;
    if (field.may_take(p, Color::White)) partners |= field.may_black_[word];
    if (field.may_take(p, Color::Black)) partners |= field.may_white_[word];
    return partners & unmatched[word] & ~field.met_[p * words + word];
  };
  std::size_t chosen = field.size_;
  std::size_t fewest = std::numeric_limits<std::size_t>::max();
  for (std::size_t w = 0; w < words; ++w) {
    for (std::uint64_t left = unmatched[w]; left != 0; left &= left - 1) {
      const std::size_t p = w * 64 + static_cast<std::size_t>(std::countr_zero(left));
      std::size_t options = 0;
      for (std::size_t v = 0; v < words; ++v) {
        options += static_cast<std::size_t>(std::popcount(colour_partners(p, v)));
      }
      if (options < fewest) {
        fewest = options;
        chosen = p;
      }
    }
  }
  if (chosen == field.size_) {
    const Completion later = rounds_after(field, rounds - 1);
    // A planned round whose later rounds the budget could not settle is taken all the same.
    return rounds == planned_rounds_ && later == Completion::Unknown ? Completion::Possible : later;
  }
  unmatched[chosen / 64] &= ~bit_of(chosen);
  Completion result = Completion::Impossible;
  const auto preferred_partner = preferred(chosen);
  const std::size_t first = preferred_partner ? preferred_partner->first : chosen;
  const bool first_open =
      first != chosen && (colour_partners(chosen, first / 64) & bit_of(first)) != 0;
  if (first_open) result = try_pair(field, unmatched, rounds, chosen, first);
  for (std::size_t w = 0; w < words && result == Completion::Impossible; ++w) {
    for (std::uint64_t left = colour_partners(chosen, w); left != 0; left &= left - 1) {
      const std::size_t q = w * 64 + static_cast<std::size_t>(std::countr_zero(left));
      if (first_open && q == first) continue;
      result = try_pair(field, unmatched, rounds, chosen, q);
      if (result != Completion::Impossible) break;
    }
  }
  unmatched[chosen / 64] |= bit_of(chosen);
  return result;
}

// `a` meets `b` in this round, with each colour the limits (or the planned round) allow, and
// the rest of the round is paired.
Completion SwissLookahead::try_pair(SwissField& field, std::vector<std::uint64_t>& unmatched,
                                    std::uint32_t rounds, std::size_t a, std::size_t b) {
  const bool planned = rounds == planned_rounds_;
  std::optional<Color> only;
  if (planned && *colour_of_) {
    only = (*colour_of_)(a, b);
    if (!only) return Completion::Impossible;
  }
  const bool colours = !field.colours_.empty();
  const ColourRun a_run = colours ? field.colours_[a] : ColourRun{};
  const ColourRun b_run = colours ? field.colours_[b] : ColourRun{};
  // The colour preferred for the pair first.
  const auto partner = preferred(a);
  const Color first_colour = partner && partner->first == b ? partner->second : Color::White;
  for (Color colour : {first_colour, opposite(first_colour)}) {
    if (only && colour != *only) continue;
    const bool within_limits = field.may_take(a, colour) && field.may_take(b, opposite(colour));
    if (colours && !only && !within_limits) continue;
    if (!spend(planned ? planning_budget_ : budget_)) return Completion::Unknown;
    path_.back().pairs.push_back({.first = a, .second = b, .first_colour = colour});
    field.play(a, b, colour);
    unmatched[b / 64] &= ~bit_of(b);
    const Completion result = match_rest(field, unmatched, rounds);
    unmatched[b / 64] |= bit_of(b);
    field.met_[a * field.words_ + b / 64] &= ~bit_of(b);
    field.met_[b * field.words_ + a / 64] &= ~bit_of(a);
    if (colours) {
      field.set_run(a, a_run);
      field.set_run(b, b_run);
    }
    if (result != Completion::Impossible) return result;
    path_.back().pairs.pop_back();
    // Without colour limits the colour changes nothing.
    if (!colours) break;
  }
  return Completion::Impossible;
}

bool completes(SwissField field, const SwissCompletionPlan& plan, std::uint32_t rounds) {
  const std::size_t n = field.size();
  if (plan.size() > rounds) return false;
  for (const SwissRoundPlan& round : plan) {
    std::vector<bool> seated(n, false);
    auto seat = [&](std::size_t p) {
      if (p >= n || seated[p]) return false;
      seated[p] = true;
      return true;
    };
    if (round.bye.has_value() != (n % 2 == 1)) return false;
    if (round.bye && (!seat(*round.bye) || !field.may_sit_out(*round.bye))) return false;
    if (2 * round.pairs.size() + (n % 2) != n) return false;
    for (const SwissPlannedPair& pair : round.pairs) {
      if (!seat(pair.first) || !seat(pair.second) || field.have_met(pair.first, pair.second) ||
          !field.may_take(pair.first, pair.first_colour) ||
          !field.may_take(pair.second, opposite(pair.first_colour))) {
        return false;
      }
    }
    if (round.bye) field.sit_out(*round.bye);
    for (const SwissPlannedPair& pair : round.pairs) {
      field.play(pair.first, pair.second, pair.first_colour);
    }
  }
  // The rest only by the bounds and the degree rule: a search of no budget settles nothing else.
  SwissLookahead rule_only(0);
  return rule_only.completion(std::move(field), rounds - static_cast<std::uint32_t>(plan.size())) ==
         Completion::Possible;
}

SwissRoundCheck check_swiss_round(SwissLookahead& lookahead, SwissField after,
                                  const SwissRoundPlan& played, std::uint32_t later_rounds,
                                  bool first_round, bool must_show) {
  if (first_round) {
    SwissCompletionPlan robin = round_robin_completion(played, after.size(), later_rounds);
    if (completes(after, robin, later_rounds)) return {.taken = true, .proof = std::move(robin)};
  }
  const Completion completion = lookahead.completion(std::move(after), later_rounds);
  if (lookahead.proof()) return {.taken = true, .proof = lookahead.proof()};
  return {.taken = !must_show && completion == Completion::Unknown};
}

namespace {

// Flips one repair of carried colours may make, per participant of the field.
constexpr std::size_t kRecolourFlipsPerParticipant = 4;

// The colour-limit breaches along `plan` from `field`, one per participant and round, and the
// participant of the first.
std::pair<std::size_t, std::size_t> colour_breaches(SwissField field,
                                                    const SwissCompletionPlan& plan) {
  std::size_t breaches = 0;
  std::size_t first = field.size();
  for (const SwissRoundPlan& round : plan) {
    for (const SwissPlannedPair& pair : round.pairs) {
      if (pair.first >= field.size() || pair.second >= field.size()) continue;
      for (const auto& [p, colour] : {std::pair(pair.first, pair.first_colour),
                                      std::pair(pair.second, opposite(pair.first_colour))}) {
        if (field.may_take(p, colour)) continue;
        ++breaches;
        if (first == field.size()) first = p;
      }
      field.play(pair.first, pair.second, pair.first_colour);
    }
  }
  return {breaches, first};
}

// `plan` with the colours of some of its pairs turned round until no participant's colours break
// the limits: the colours a forfeited game left out shift a few participants' runs, and turning
// a pair of theirs round shifts its other participant's, and so on to one with room. Each step
// turns the pair of the first breaching participant that leaves the fewest breaches (the first
// such, and never the pair just turned back); a bounded number of steps.
SwissCompletionPlan recoloured(const SwissField& field, SwissCompletionPlan plan) {
  std::optional<std::pair<std::size_t, std::size_t>> last;  // (round, pair) turned last
  for (std::size_t step = 0; step < kRecolourFlipsPerParticipant * field.size(); ++step) {
    const auto [breaches, who] = colour_breaches(field, plan);
    if (breaches == 0) break;
    std::optional<std::pair<std::size_t, std::size_t>> best;
    std::size_t fewest = std::numeric_limits<std::size_t>::max();
    for (std::size_t r = 0; r < plan.size(); ++r) {
      for (std::size_t i = 0; i < plan[r].pairs.size(); ++i) {
        SwissPlannedPair& pair = plan[r].pairs[i];
        if ((pair.first != who && pair.second != who) || last == std::pair(r, i)) continue;
        pair.first_colour = opposite(pair.first_colour);
        const std::size_t left = colour_breaches(field, plan).first;
        pair.first_colour = opposite(pair.first_colour);
        if (left < fewest) {
          fewest = left;
          best = std::pair(r, i);
        }
      }
    }
    if (!best) break;
    SwissPlannedPair& turned = plan[best->first].pairs[best->second];
    turned.first_colour = opposite(turned.first_colour);
    last = best;
  }
  return plan;
}

}  // namespace

std::optional<SwissCompletionPlan> carried_completion(
    const SwissField& field, const std::optional<SwissCompletionPlan>& later,
    std::uint32_t rounds) {
  if (!later) return std::nullopt;
  if (completes(field, *later, rounds)) return later;
  if (SwissCompletionPlan mended = recoloured(field, *later); completes(field, mended, rounds)) {
    return mended;
  }
  SwissLookahead repair(kSwissRepairBudget);
  repair.prefer(*later);
  if (repair.completion(field, rounds) != Completion::Possible) return std::nullopt;
  return repair.proof();
}

// The circle method over `size` rounded up to even: the last seat stays while the others turn
// round it; in an odd field whoever faces the last seat sits out. In round r the seat at distance
// e = (p - r) mod (seats - 1) from the turning point takes White when e is odd, so colours
// alternate but where a participant passes the turning point.
SwissCompletionPlan round_robin_completion(const SwissRoundPlan& first, std::size_t size,
                                           std::uint32_t later_rounds) {
  const std::size_t seats = size + size % 2;
  const std::size_t turning = seats - 1;
  // The circle's pairs of round r, White first, the last seat's pair first.
  auto circle_round = [&](std::size_t r) {
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    const bool last_white = r % 2 == 1;
    pairs.emplace_back(last_white ? turning : r, last_white ? r : turning);
    for (std::size_t d = 1; d < seats / 2; ++d) {
      const std::size_t up = (r + d) % turning;
      const std::size_t down = (r + turning - d) % turning;
      if (d % 2 == 1) {
        pairs.emplace_back(up, down);
      } else {
        pairs.emplace_back(down, up);
      }
    }
    return pairs;
  };
  // Seats to participants, so that the circle's first round is `first`.
  std::vector<std::size_t> participant(seats, size);
  const auto circle_first = circle_round(0);
  std::size_t next = 0;
  for (const auto& [white, black] : circle_first) {
    if (white == turning || black == turning) {
      const std::size_t other = white == turning ? black : white;
      if (size % 2 == 1) {
        if (!first.bye) return {};
        participant[other] = *first.bye;
        continue;
      }
    }
    if (next >= first.pairs.size()) return {};
    const SwissPlannedPair& pair = first.pairs[next++];
    const bool first_white = pair.first_colour == Color::White;
    participant[white] = first_white ? pair.first : pair.second;
    participant[black] = first_white ? pair.second : pair.first;
  }
  SwissCompletionPlan plan;
  for (std::size_t r = 1; r <= later_rounds && r < turning; ++r) {
    SwissRoundPlan& round = plan.emplace_back();
    for (const auto& [white, black] : circle_round(r)) {
      if (white == turning && size % 2 == 1) {
        round.bye = participant[black];
      } else if (black == turning && size % 2 == 1) {
        round.bye = participant[white];
      } else {
        round.pairs.push_back({.first = participant[white],
                               .second = participant[black],
                               .first_colour = Color::White});
      }
    }
  }
  return plan;
}

}  // namespace vantorelle
