#include "distributed/dispatch_aggregate.hpp"

#include <algorithm>
#include <cmath>

#include "util/saturating.hpp"

namespace vantorelle {

void add_anchor_row(DispatchAggregate& aggregate, const std::vector<StandingRow>& standings) {
  auto row = std::ranges::find(standings, aggregate.anchor, &StandingRow::name);
  if (row == standings.end()) return;
  // Sums saturate: counts from outside must not wrap around to small, plausible figures.
  const auto add = [](uint64_t& total, uint64_t count) { total = saturating_add(total, count); };
  add(aggregate.games, row->games);
  add(aggregate.wins, row->wins);
  add(aggregate.losses, row->losses);
  add(aggregate.draws, row->draws);
  add(aggregate.time_losses, row->time_losses);
  add(aggregate.crashes, row->crashes);
  add(aggregate.illegal, row->illegal);
}

void finish_aggregate(DispatchAggregate& a) {
  constexpr double kLn10 = 2.302585092994046;
  const double wins = static_cast<double>(a.wins);
  const double draws = static_cast<double>(a.draws);
  const double n = wins + static_cast<double>(a.losses) + draws;
  double variance = 0.25;
  a.score = 0.5;
  if (n > 0) {
    a.score = (wins + 0.5 * draws) / n;
    variance = std::max((wins + 0.25 * draws) / n - a.score * a.score, 1e-12);
  }
  const double s = std::clamp(a.score, 1e-9, 0.999999999);
  // An even score gives log10(1) = 0, and 0 times -400 is a negative zero: adding a positive
  // zero makes it the plain 0 that readers expect.
  a.elo = -400.0 * std::log10(1.0 / s - 1.0) + 0.0;
  const double t = std::clamp(a.score, 1e-6, 0.999999);
  a.elo_error = 1.96 * std::sqrt(variance / std::max(n, 1.0)) * 400.0 / (t * kLn10 * (1.0 - t));
}

}  // namespace vantorelle
