// The games of one encounter: two participants meeting in a round, with colours, openings and game
// and pair numbers. Every format builds its games through here.
#include <algorithm>
#include <utility>

#include "scheduler/scheduler.hpp"

namespace vantorelle {
namespace {

CoreError exhausted_suite() {
  return CoreError::opening("opening suite exhausted (policy: stop)");
}

}  // namespace

Result<Opening> Scheduler::next_suite_opening() {
  auto opening = suite_->next_opening();
  if (!opening) return std::unexpected(std::move(opening).error());
  if (!*opening) return std::unexpected(exhausted_suite());
  return std::move(**opening);
}

Result<void> Scheduler::take_opening(std::uint32_t round) {
  opening_round_ = round;
  if (!suite_) {
    current_opening_ = SharedOpening{};
    return {};
  }
  auto opening = suite_->next_shared_opening();
  if (!opening) return std::unexpected(std::move(opening).error());
  if (!*opening) return std::unexpected(exhausted_suite());
  current_opening_ = std::move(**opening);
  wrapped_suite_ = suite_->take_wrap_notice().value_or(0);
  return {};
}

GameJob Scheduler::job_from_current_opening(std::uint64_t white, std::uint64_t black,
                                            std::uint32_t round, JobKind kind) {
  return GameJob{
      .opening = current_opening_,
      .game = game_counter_,
      .pair = pair_counter_,
      .white = white,
      .black = black,
      .round = round,
      .kind = kind,
      .wrapped_suite = std::exchange(wrapped_suite_, 0),
  };
}

// With `repeat` the games go in pairs that share an opening and swap colours (unless `noswap`);
// without it every game is a pair of its own and keeps the first game's colours. The policy
// "game" gives every game the next opening, the second game of a pair too.
Result<void> Scheduler::push_encounter_games(std::uint32_t round, std::uint64_t a, std::uint64_t b,
                                             std::uint64_t games, JobKind kind, Batch& batch,
                                             std::uint64_t first, std::uint64_t end) {
  const bool repeat = config_.repeat;
  const bool every_game = advance_policy_ == AdvancePolicy::Game;
  for (std::uint64_t i = first; i < std::min(end, games); ++i) {
    ++game_counter_;
    const bool pair_start = i == 0 || !repeat || i % 2 == 0;
    if (pair_start) ++pair_counter_;
    const bool round_opening_current =
        advance_policy_ == AdvancePolicy::Round && opening_round_ == round;
    const bool new_opening =
        i == 0 ? !round_opening_current
               : every_game || (pair_start && advance_policy_ == AdvancePolicy::Default);
    if (new_opening) {
      if (auto taken = take_opening(round); !taken) return taken;
    }
    const bool swap = repeat && i % 2 == 1 && !config_.noswap;
    const bool b_white = swap != config_.reverse;
    const std::uint64_t white = b_white ? b : a;
    const std::uint64_t black = b_white ? a : b;
    ++colour_balance_[white];
    --colour_balance_[black];
    batch.push_back(job_from_current_opening(white, black, round, kind));
  }
  return {};
}

void Scheduler::begin_stage(std::vector<Encounter> encounters) {
  stage_ = std::move(encounters);
  stage_next_ = 0;
  open_encounter_ = next_encounter();
  open_games_done_ = 0;
}

std::optional<Scheduler::Encounter> Scheduler::next_encounter() {
  switch (config_.format) {
    case FormatKind::Match:
      return next_match_encounter();
    case FormatKind::RoundRobin:
    case FormatKind::DoubleRoundRobin:
      return next_round_robin_encounter();
    case FormatKind::Gauntlet:
      return next_gauntlet_encounter();
    case FormatKind::Pyramid:
      return next_pyramid_encounter();
    case FormatKind::Swiss:
    case FormatKind::Knockout:
    case FormatKind::Scheduled:
      break;
  }
  if (stage_next_ == stage_.size()) return std::nullopt;
  return stage_[stage_next_++];
}

// An armageddon game takes no opening of its own and leaves the colour balances alone.
Result<Batch> Scheduler::fill_batch() {
  Batch batch;
  while (batch.size() < max_batch_games_) {
    if (!open_encounter_) {
      open_encounter_ = next_encounter();
      open_games_done_ = 0;
      if (!open_encounter_) break;
    }
    const Encounter& e = *open_encounter_;
    const std::uint64_t end =
        open_games_done_ +
        std::min<std::uint64_t>(max_batch_games_ - batch.size(), e.games - open_games_done_);
    if (e.kind == JobKind::Armageddon) {
      ++game_counter_;
      ++pair_counter_;
      batch.push_back(job_from_current_opening(e.first, e.second, e.round, e.kind));
    } else if (auto pushed = push_encounter_games(e.round, e.first, e.second, e.games, e.kind,
                                                  batch, open_games_done_, end);
               !pushed) {
      return std::unexpected(std::move(pushed).error());
    }
    open_games_done_ = end;
    if (open_games_done_ == e.games) open_encounter_.reset();
  }
  // Opening the next encounter hands out none of its games; it tells whether the stage has more.
  if (!open_encounter_) {
    open_encounter_ = next_encounter();
    open_games_done_ = 0;
  }
  return batch;
}

}  // namespace vantorelle
