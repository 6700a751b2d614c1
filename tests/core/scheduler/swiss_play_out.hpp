// Swiss tournaments played out by the scheduler with random results, forfeits and withdrawals,
// each round checked for what no Swiss pairing may do.
#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "scheduler_support.hpp"
#include "util/rng.hpp"

namespace vantorelle::testing {

// The largest round count validation accepts for `n` participants.
inline std::uint32_t most_rounds(std::uint32_t n) {
  return n % 2 == 1 ? n : n - 1;
}

inline TournamentConfig legacy_swiss(std::uint32_t rounds) {
  return {.format = FormatKind::Swiss, .rounds = rounds, .games = 1};
}

inline TournamentConfig legacy_swiss_two_games(std::uint32_t rounds) {
  return {.format = FormatKind::Swiss, .rounds = rounds, .games = 2};
}

inline TournamentConfig dutch_swiss(std::uint32_t rounds) {
  return {.format = FormatKind::Swiss,
          .pairing_system = SwissPairingSystem::FideDutch2026,
          .dutch_backend = DutchPairingBackend::BuiltinPreview,
          .rounds = rounds,
          .games = 1,
          .repeat = false};
}

// What befalls the games of a Swiss played out: one game in `forfeit_odds` (none at 0) won by
// forfeit, and from round `withdrawal_round` on (none at 0) every game of the `withdrawn` first
// participants lost by forfeit, as after an engine withdrawn for its crashes.
struct Mishaps {
  std::uint64_t forfeit_odds = 0;
  std::uint32_t withdrawn = 0;
  std::uint32_t withdrawal_round = 0;
};

// Plays a whole Swiss with results drawn from `seed`, checking each round: everyone plays once or
// sits out, nobody meets an opponent twice (FIDE Dutch may pair again those whose game was
// forfeited) or sits out twice, and under FIDE Dutch colours stay within their limits but in the
// last round (where topscorers may pass them) and in a round a warning names, and a round a
// warning names gives some colour beyond them. The rounds played, and the first error; the
// batches handed out go to `batches`, the warnings to `warnings`.
inline std::string play_out(const TournamentConfig& config, std::uint32_t n, std::uint64_t seed,
                            std::vector<Batch>& batches, const Mishaps& mishaps = {},
                            std::vector<std::string>* warnings = nullptr,
                            SchedulerServices services = {.openings = list_suite_services()}) {
  Scheduler scheduler = make_scheduler(config, n, std::move(services));
  Rng results(seed);
  const bool dutch = config.pairing_system == SwissPairingSystem::FideDutch2026;
  std::vector<std::string> colours(n);  // "W" and "B" of the games played, in order
  std::set<ParticipantPair> met;
  std::set<std::uint64_t> sat_out;
  std::vector<RoundResult> fed_back;
  std::set<std::uint32_t> colours_warned;                             // rounds a warning names
  std::vector<std::pair<std::uint32_t, std::string>> colours_broken;  // round, first to break
  for (std::uint32_t round = 1;; ++round) {
    auto batch = scheduler.next_batch(fed_back);
    if (!batch) return fmt::format("round {}: {}", round, batch.error().display());
    for (std::string& warning : scheduler.take_pairing_warnings()) {
      unsigned warned_round = 0;
      if (warning.find("gives colours beyond their limits") != std::string::npos &&
          std::sscanf(warning.c_str(), "FIDE Dutch round %u", &warned_round) == 1) {
        colours_warned.insert(warned_round);
      }
      if (warnings) warnings->push_back(std::move(warning));
    }
    if (!*batch) {
      if (round != config.rounds + 1) return fmt::format("stopped after {} rounds", round - 1);
      for (const auto& [broken_round, who] : colours_broken) {
        if (!colours_warned.contains(broken_round) && broken_round < config.rounds) {
          return fmt::format("round {}: {} unwarned", broken_round, who);
        }
      }
      for (const std::uint32_t warned : colours_warned) {
        if (std::ranges::find(colours_broken, warned, [](const auto& b) { return b.first; }) ==
            colours_broken.end()) {
          return fmt::format("round {}: warned of colours beyond their limits it gave nobody",
                             warned);
        }
      }
      return "";
    }
    std::set<std::uint64_t> seated;
    const std::vector<ByeRecord> byes = scheduler.take_pending_byes();
    for (const ByeRecord& bye : byes) {
      if (!sat_out.insert(bye.participant).second)
        return fmt::format("round {}: second bye", round);
      seated.insert(bye.participant);
    }
    std::set<ParticipantPair> pairs;
    std::set<ParticipantPair> played;
    std::vector<std::uint64_t> broken;  // who passed a colour limit this round
    fed_back.clear();
    const bool withdrawals = mishaps.withdrawal_round != 0 && round >= mishaps.withdrawal_round;
    auto withdrawn = [&](std::uint64_t p) { return withdrawals && p < mishaps.withdrawn; };
    for (const GameJob& job : **batch) {
      const auto pair = std::minmax(job.white, job.black);
      pairs.insert(pair);
      RoundResult& result = fed_back.emplace_back(
          RoundResult{.white = job.white,
                      .black = job.black,
                      .white_score = static_cast<double>(results.below(3)) / 2});
      const bool forfeit = withdrawn(job.white) || withdrawn(job.black) ||
                           (mishaps.forfeit_odds != 0 && results.below(mishaps.forfeit_odds) == 0);
      if (forfeit) {
        const bool white_wins =
            withdrawn(job.black) || (!withdrawn(job.white) && results.below(2) == 0);
        result.forfeit_winner = white_wins ? job.white : job.black;
        result.white_score = white_wins ? 1.0 : 0.0;
      }
      if (!result.forfeit_winner || !dutch) played.insert(pair);
      if (!result.forfeit_winner) {
        for (const auto& [p, colour] : {std::pair(job.white, 'W'), std::pair(job.black, 'B')}) {
          const std::string& before = colours[p];
          const auto whites = std::ranges::count(before, 'W');
          const auto balance = 2 * whites - static_cast<std::ptrdiff_t>(before.size());
          const bool third = before.ends_with(std::string(2, colour));
          if (std::abs(balance + (colour == 'W' ? 1 : -1)) > 2 || third) broken.push_back(p);
          colours[p] += colour;
        }
      }
      seated.insert(job.white);
      seated.insert(job.black);
    }
    if (seated.size() != n || 2 * pairs.size() + byes.size() != n) {
      return fmt::format("round {}: {} of {} seated", round, seated.size(), n);
    }
    for (const ParticipantPair& pair : played) {
      if (!met.insert(pair).second) {
        return fmt::format("round {}: {} and {} meet again", round, pair.first, pair.second);
      }
    }
    if (dutch && !broken.empty()) {
      colours_broken.emplace_back(
          round, fmt::format("{} has the colours {}", broken[0], colours[broken[0]]));
    }
    batches.push_back(std::move(**batch));
  }
}

}  // namespace vantorelle::testing
