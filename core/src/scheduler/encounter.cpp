// The games of a pairing: colours, openings and game and pair numbers. Every format's games are
// made here, and handed out in batches.
#include <algorithm>
#include <utility>

#include "scheduler/planned_games.hpp"
#include "scheduler/scheduler.hpp"

namespace vantorelle {
namespace {

CoreError exhausted_suite() {
  return CoreError::opening("opening suite exhausted (policy: stop)");
}

}  // namespace

Result<void> Scheduler::take_opening(std::uint32_t round) {
  opening_round_ = round;
  if (!suite_) {
    current_opening_ = SharedOpening{};
    return {};
  }
  // Going round the cycle is its purpose, not a suite that ran out: no wrap notice.
  if (cycle_length_ > 0 && openings_taken_ >= cycle_length_) {
    current_opening_ = cycle_openings_[openings_taken_++ % cycle_length_];
    return {};
  }
  auto opening = suite_->next_shared_opening();
  if (!opening) return std::unexpected(std::move(opening).error());
  if (!*opening) return std::unexpected(exhausted_suite());
  current_opening_ = std::move(**opening);
  wrapped_suite_ = suite_->take_wrap_notice().value_or(0);
  if (cycle_length_ > 0) cycle_openings_.push_back(current_opening_);
  ++openings_taken_;
  return {};
}

std::uint32_t Scheduler::numbered_round(std::uint32_t round) const {
  if (!config_.round_games) return round;
  const std::uint64_t block = std::max<std::uint32_t>(*config_.round_games, 1);
  return static_cast<std::uint32_t>((game_counter_ - 1) / block + 1);
}

GameJob Scheduler::job_from_current_opening(std::uint64_t white, std::uint64_t black,
                                            std::uint32_t round, JobKind kind) {
  return GameJob{
      .opening = current_opening_,
      .game = game_counter_,
      .pair = pair_counter_,
      .white = white,
      .black = black,
      .round = numbered_round(round),
      .kind = kind,
      .wrapped_suite = std::exchange(wrapped_suite_, 0),
  };
}

// With `repeat` the games go in pairs that share an opening and swap colours (unless `noswap`);
// without it every game is a pair of its own and keeps the first game's colours. The policy
// "game" gives every game the next opening, the second game of a pair too. The policy "round"
// takes one for each round the games are numbered by: with `round-games` a round can begin inside
// an encounter (a match that holds all its rounds in one), so it is asked at every game.
Result<void> Scheduler::push_encounter_games(const Encounter& encounter, Batch& batch,
                                             std::uint64_t first, std::uint64_t end) {
  const bool repeat = config_.repeat;
  const bool every_game = advance_policy_ == AdvancePolicy::Game;
  const bool by_round = advance_policy_ == AdvancePolicy::Round;
  for (std::uint64_t i = first; i < std::min(end, encounter.games); ++i) {
    ++game_counter_;
    const bool pair_start = i == 0 || !repeat || i % 2 == 0;
    if (pair_start) ++pair_counter_;
    const std::uint32_t round = numbered_round(encounter.round);
    const bool new_opening =
        by_round
            ? opening_round_ != round
            : i == 0 || every_game || (pair_start && advance_policy_ == AdvancePolicy::Default);
    if (new_opening) {
      if (auto taken = take_opening(round); !taken) return taken;
    }
    const bool second = second_white(encounter, i);
    const std::uint64_t white = second ? encounter.second : encounter.first;
    const std::uint64_t black = second ? encounter.first : encounter.second;
    ++tally_.colour_balance[white];
    --tally_.colour_balance[black];
    batch.push_back(job_from_current_opening(white, black, encounter.round, encounter.kind));
  }
  return {};
}

// Without a colour rule each encounter starts afresh: with `repeat` the second game of a pair
// swaps colours (unless `noswap`). A rule carries colours across encounters: by the parity of the
// game's number in the tournament, or by each pair's last game, swapped (unless `noswap`).
// `reverse` turns every outcome.
bool Scheduler::second_white(const Encounter& encounter, std::uint64_t i) {
  bool swap = config_.repeat && i % 2 == 1 && !config_.noswap;
  if (config_.color_rule == ColorRule::GameParity) {
    swap = game_counter_ % 2 == 0 && !config_.noswap;
  } else if (config_.color_rule == ColorRule::PairAlternation) {
    const std::uint64_t opener = config_.reverse ? encounter.second : encounter.first;
    const auto [next, fresh] =
        next_white_.try_emplace(std::minmax(encounter.first, encounter.second), opener);
    swap = next->second != opener;
    if (!config_.noswap) {
      next->second = next->second == encounter.first ? encounter.second : encounter.first;
    }
  }
  return swap != config_.reverse;
}

// A placed game takes its own copy of its opening and is a pair of its own; it leaves the current
// opening and the colour balances alone.
Result<void> Scheduler::push_placed_game(const PlacedGame& game, Batch& batch) {
  Opening opening;
  if (suite_ && game.opening_number) {
    auto numbered = suite_->opening_by_index(*game.opening_number);
    if (!numbered) return std::unexpected(std::move(numbered).error());
    opening = std::move(*numbered).value_or(Opening{});
  } else if (suite_) {
    auto next = suite_->next_opening();
    if (!next) return std::unexpected(std::move(next).error());
    if (!*next) return std::unexpected(exhausted_suite());
    opening = std::move(**next);
  }
  ++game_counter_;
  ++pair_counter_;
  batch.push_back(GameJob{
      .opening = SharedOpening(std::move(opening)),
      .game = game_counter_,
      .pair = pair_counter_,
      .white = game.white,
      .black = game.black,
      .round = game.round,
      .kind = JobKind::Regular,
  });
  return {};
}

Result<void> Scheduler::open_next_pairing() {
  auto pairing = format_->next_pairing();
  if (!pairing) return std::unexpected(std::move(pairing).error());
  open_pairing_ = std::move(*pairing);
  const auto* encounter = open_pairing_ ? std::get_if<Encounter>(&*open_pairing_) : nullptr;
  open_games_done_ = encounter ? encounter->first_game : 0;
  return {};
}

// An armageddon game takes no opening of its own and leaves the colour balances alone.
Result<Batch> Scheduler::fill_batch() {
  Batch batch;
  // Room for the games still planned, up to a whole batch: a round robin of 64 hands out 2016
  // games at once, and growing to them would move them eleven times over.
  const auto planned =
      planned_game_count(config_, participants_.size(), shape_.rounds, shape_.games, shape_.seeds);
  if (planned && *planned > game_counter_) {
    batch.reserve(std::min(max_batch_games_, *planned - game_counter_));
  }
  while (batch.size() < max_batch_games_) {
    if (!open_pairing_) {
      if (auto opened = open_next_pairing(); !opened) return std::unexpected(opened.error());
      if (!open_pairing_) break;
    }
    if (const auto* placed = std::get_if<PlacedGame>(&*open_pairing_)) {
      if (auto pushed = push_placed_game(*placed, batch); !pushed) {
        return std::unexpected(std::move(pushed).error());
      }
      open_pairing_.reset();
      continue;
    }
    const Encounter& e = std::get<Encounter>(*open_pairing_);
    const std::uint64_t end =
        open_games_done_ +
        std::min<std::uint64_t>(max_batch_games_ - batch.size(), e.games - open_games_done_);
    if (e.kind == JobKind::Armageddon) {
      ++game_counter_;
      ++pair_counter_;
      batch.push_back(job_from_current_opening(e.first, e.second, e.round, e.kind));
    } else if (auto pushed = push_encounter_games(e, batch, open_games_done_, end); !pushed) {
      return std::unexpected(std::move(pushed).error());
    }
    open_games_done_ = end;
    if (open_games_done_ == e.games) open_pairing_.reset();
  }
  // Opening the next pairing hands out none of its games; it tells whether the stage has more.
  if (!open_pairing_) {
    if (auto opened = open_next_pairing(); !opened) return std::unexpected(opened.error());
  }
  return batch;
}

}  // namespace vantorelle
