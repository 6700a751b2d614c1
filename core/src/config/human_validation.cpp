/*
 * Validates a human-player Swiss tournament and returns its players in seeding order.
 * check_human_tournament runs check_settings and then check_players, stopping at the first
 * failure; each failure carries the key it concerns and a remedy. Only when both checks pass are
 * the players copied and stable-sorted with compare_human_players. validate_human_tournament
 * returns the same result with the key stripped by without_key.
 */
#include "config/human_validation.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "config/fide_dutch_check.hpp"
#include "config/tie_break_check.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

// Counts bytes and accepts only ASCII letters, in either case: "GER" and "ger" pass, while "DE",
// "GE1" or any non-ASCII text fail.
bool is_federation_code(std::string_view code) {
  return code.size() == 3 && std::ranges::all_of(code, [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
         });
}

// The sets hold views of the ids in `players`, so they are valid only during this call. Ids
// compare as written: "a1" and "A1" differ, and so do ids that differ only in surrounding spaces.
Keyed<void> check_players(const std::vector<HumanPlayerConfig>& players) {
  std::set<std::string_view> ids;
  std::set<uint64_t> fide_ids;
  for (size_t i = 0; i < players.size(); ++i) {
    const HumanPlayerConfig& player = players[i];
    const KeyPath entry = KeyPath{"player"}.at(i);
    // When both id and name are blank, id is the key reported; a blank id at index 2 reports
    // "player[2].id".
    const bool blank_id = trim_white_space(player.id).empty();
    if (blank_id || trim_white_space(player.name).empty()) {
      return config_fault(entry.key(blank_id ? "id" : "name"),
                          "every player needs a stable id and a name",
                          "Write a non-blank `id` and `name` for every player.");
    }
    if (!ids.insert(player.id).second) {
      return config_fault(entry.key("id"), fmt::format("duplicate player id '{}'", player.id),
                          "Give every player an `id` of its own.");
    }
    // Players without a fide-id never enter the set, so any number of them may leave it out.
    if (player.fide_id && !fide_ids.insert(*player.fide_id).second) {
      return config_fault(entry.key("fide-id"),
                          fmt::format("duplicate FIDE id {}", *player.fide_id),
                          "Give every player a FIDE id of its own, or leave `fide-id` out.");
    }
    if (player.federation && !is_federation_code(*player.federation)) {
      return config_fault(
          entry.key("federation"),
          fmt::format("player '{}': federation must be a three-letter code", player.name),
          "Write the federation's three-letter code, such as \"GER\", or leave it out.");
    }
  }
  return {};
}

// Mode is checked first, so an engine tournament is refused for its mode before its tie-breaks or
// format are looked at.
Keyed<void> check_settings(const TournamentConfig& spec) {
  if (spec.mode != TournamentMode::Human) {
    return config_fault("mode", "engine tournaments do not contain human players",
                        "Write `mode = \"human\"` for a tournament of human players.");
  }
  if (auto tie_breaks = check_tie_breaks(spec); !tie_breaks) return tie_breaks;
  if (spec.format != FormatKind::Swiss) {
    return config_fault("format", "human mode currently supports format `swiss` only",
                        "Write `format = \"swiss\"`.");
  }
  if (spec.pairing_system != SwissPairingSystem::FideDutch2026) {
    return config_fault("pairing-system", "human Swiss requires pairing-system `fide-dutch-2026`",
                        "Write `pairing-system = \"fide-dutch-2026\"`.");
  }
  // The FIDE Dutch check returns a Result without a key; its failure is reported under
  // `pairing-system`.
  if (auto dutch = under_key("pairing-system", validate_fide_dutch_settings(spec),
                             "Write the settings the message names: FIDE Dutch pairing needs "
                             "them.");
      !dutch) {
    return dutch;
  }
  // Checked after the settings: a one-player tournament with a wrong format reports the format.
  if (spec.player.size() < 2) {
    return config_fault("player", "at least two human players are required",
                        "Write a `[[player]]` table for each player, at least two.");
  }
  return {};
}

}  // namespace

Keyed<std::vector<HumanPlayerConfig>> check_human_tournament(const TournamentConfig& spec) {
  if (auto settings = check_settings(spec); !settings) {
    return std::unexpected(std::move(settings).error());
  }
  if (auto players = check_players(spec.player); !players) {
    return std::unexpected(std::move(players).error());
  }
  // A copy, so `spec` keeps its written order. Ids are unique by now and compare_human_players
  // ends on the id, so no two players compare equal and the order is total.
  std::vector<HumanPlayerConfig> seeded = spec.player;
  std::ranges::stable_sort(seeded, compare_human_players);
  return seeded;
}

Result<std::vector<HumanPlayerConfig>> validate_human_tournament(const TournamentConfig& spec) {
  return without_key(check_human_tournament(spec));
}

}  // namespace vantorelle
